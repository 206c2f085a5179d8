// A page call queued with callMethodAsync (as the download's progress reports
// are) that the browser has not delivered when the instance is destroyed.
// NPP_Destroy runs it once, without the page; the browser then drops the
// call (QtWebKit never delivers the calls of a destroyed instance) or
// delivers it late. Either way the page function must not run, the late
// callback must touch nothing (AddressSanitizer) and nothing of the call may
// stay allocated (LeakSanitizer, at the end of the test's process).
#include "NpapiCore/npp_fixture.h"

#include "NpapiCore/NPObjectAPI.h"
#include "NpapiCore/NpapiBrowserHost.h"
#include "ScriptingCore/Variant.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <ostream>

using namespace npptest;

namespace {

struct LateBrowser {
    const char* name;
    bool delivers;  // else it drops the call
    bool hostOutlivesTheInstance;
};

void PrintTo(const LateBrowser& browser, std::ostream* os) { *os << browser.name; }

class NppDestroyWithQueuedCall : public NppTest, public ::testing::WithParamInterface<LateBrowser> {};

TEST_P(NppDestroyWithQueuedCall, TheCallNeverReachesThePageAndNothingStays) {
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    void* progress = browser.makeFunction("progress");
    {
        const auto page = boost::make_shared<FB::Npapi::NPObjectAPI>(static_cast<NPObject*>(progress), data()->host);
        page->callMethodAsync("", {FB::variant(50)});
    }
    ASSERT_EQ(1u, browser.pendingAsyncCalls());

    // Something of the framework may still hold the host after the instance.
    boost::shared_ptr<FB::Npapi::NpapiBrowserHost> heldHost;
    if (GetParam().hostOutlivesTheInstance) heldHost = data()->host;
    const boost::weak_ptr<FB::Npapi::NpapiBrowserHost> madeHost = data()->host;
    ASSERT_EQ(NPERR_NO_ERROR, Module::NPP_Destroy(npp(), nullptr));
    EXPECT_EQ(GetParam().hostOutlivesTheInstance, !madeHost.expired());

    if (GetParam().delivers) {
        EXPECT_EQ(1u, browser.drainAsyncCalls());
    } else {
        EXPECT_EQ(1u, browser.dropAsyncCalls());
    }
    heldHost.reset();
    EXPECT_TRUE(madeHost.expired());
    browser.runTimers();
    EXPECT_TRUE(browser.callsOf(progress).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NppDestroyWithQueuedCall,
    ::testing::Values(LateBrowser{"dropped", false, false}, LateBrowser{"delivered_late", true, false},
                      LateBrowser{"dropped_host_held", false, true},
                      LateBrowser{"delivered_late_host_held", true, true}),
    [](const ::testing::TestParamInfo<LateBrowser>& info) { return std::string(info.param.name); });

}  // namespace
