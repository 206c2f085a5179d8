// The resolver on its worker: "localhost" through the system's resolver,
// scripted answers through a stand-in, and only IPv4 entries give an
// address, in the right byte order.
#include "talk/base/asyncresolver.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/talk/base/host_lookup_stand_in.h"
#include "tests/talk/base/owner_pump.h"

using namespace talk_base;
using testsupport::HostLookupStandIn;
using testsupport::ScriptedHost;

namespace {

// Collects what the resolver reports when its work is done; error starts at -1, so an outcome that
// never arrived differs from success (0).
struct Outcome : sigslot::has_slots<> {
    void OnDone(SignalThread* thread) {
        // The cast holds because this slot is connected only to an AsyncResolver's WorkDoneSignal.
        auto* resolver = static_cast<AsyncResolver*>(thread);
        address = resolver->Address();
        error = resolver->Error();
        done = true;
    }
    SocketAddress address;
    int error = -1;
    bool done = false;
};

Outcome Resolve(const std::string& host) {
    Outcome outcome;
    auto* resolver = new AsyncResolver;
    resolver->SetAddress(SocketAddress(host, 443));
    resolver->WorkDoneSignal.Connect(&outcome, &Outcome::OnDone);
    resolver->Begin();
    // After this the test keeps no pointer to the resolver; its result reaches the test only
    // through the signal.
    resolver->LetGo();
    // On timeout the check fails but the outcome is still returned, with done false and error -1.
    EXPECT_TRUE(testsupport::DeliverUntil([&] { return outcome.done; })) << host;
    return outcome;
}

TEST(AsyncResolver, ResolvesLocalhost) {
    const Outcome outcome = Resolve("localhost");
    EXPECT_EQ(0, outcome.error);
    EXPECT_EQ("127.0.0.1:443", outcome.address.Text());
    // An empty host name shows the result holds a numeric address rather than the name.
    EXPECT_EQ("", outcome.address.HostName());
}

TEST(AsyncResolver, TakesOnlyAnIpv4AddressAndReportsFailures) {
    // ten.test answers two IPv4 addresses and only the first is taken; six.test answers IPv6 only,
    // so it yields NO_DATA and the address text stays the host name with its port.
    HostLookupStandIn::Get().Script("ten.test", {ScriptedHost::kIpv4, {"10.1.2.3", "10.9.9.9"}});
    HostLookupStandIn::Get().Script("six.test", {ScriptedHost::kIpv6, {}});
    HostLookupStandIn::Get().Script("missing.test", {ScriptedHost::kNotFound, {}});
    struct Case {
        const char* host;
        const char* text;
        int error;
    };
    const Case cases[] = {
        {"ten.test", "10.1.2.3:443", 0},
        {"six.test", "six.test:443", NO_DATA},
        {"missing.test", "missing.test:443", HOST_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Resolve(c.host);
        EXPECT_EQ(c.error, outcome.error) << c.host;
        EXPECT_EQ(c.text, outcome.address.Text()) << c.host;
    }
}

}  // namespace
