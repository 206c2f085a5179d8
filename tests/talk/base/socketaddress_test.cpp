// Socket addresses and IP helpers: parsing and printing, the predicates,
// ordering, the system records and the packed form, and host look-ups
// through the real resolver ("localhost") and a stand-in for the rest.
#include "talk/base/socketaddress.h"
#include "talk/base/hostlookup.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/talk/base/host_lookup_stand_in.h"
#include "tests/talk/base/log_capture.h"

using namespace talk_base;
using testsupport::HostLookupStandIn;
using testsupport::ScriptedHost;

namespace {

// Parses the text and fails the test, naming the text, when it is no address; on failure it
// returns the no-family address ParseIp leaves behind.
IpAddress Ip(const std::string& text) {
    IpAddress ip;
    EXPECT_TRUE(ParseIp(text, &ip)) << text;
    return ip;
}

TEST(SocketAddress, ParsesHostAndPortForms) {
    SocketAddress numeric;
    ASSERT_TRUE(numeric.Parse("1.2.3.4:80"));
    EXPECT_EQ(Ip("1.2.3.4"), numeric.Address());
    EXPECT_EQ(80, numeric.PortNumber());
    EXPECT_TRUE(numeric.IsLiteral());
    EXPECT_FALSE(numeric.NeedsResolving());
    EXPECT_EQ("1.2.3.4:80", numeric.Text());

    // A name is kept as the host name with the any address until it is resolved, so it is not
    // literal, needs resolving, and prints as the name.
    SocketAddress named;
    ASSERT_TRUE(named.Parse("example.test:8080"));
    EXPECT_EQ("example.test", named.HostName());
    EXPECT_TRUE(named.IsAnyAddress());
    EXPECT_FALSE(named.IsLiteral());
    EXPECT_TRUE(named.NeedsResolving());
    EXPECT_EQ("example.test:8080", named.Text());

    // IPv6 literals take brackets both when parsed and when printed.
    SocketAddress six;
    ASSERT_TRUE(six.Parse("[::1]:443"));
    EXPECT_EQ(IpAddress::Ipv6Loopback(), six.Address());
    EXPECT_EQ(443, six.PortNumber());
    EXPECT_EQ("[::1]:443", six.Text());
    // The same object is parsed again; ports 0 and 65535 are the two ends of the accepted range.
    ASSERT_TRUE(six.Parse("1.2.3.4:0"));
    ASSERT_TRUE(six.Parse("1.2.3.4:65535"));
    EXPECT_EQ(65535, six.PortNumber());
}

TEST(SocketAddress, MalformedTextsFailAndChangeNothing) {
    const char* const texts[] = {
        "[::1]",           // no port
        "[::1",            // no closing bracket
        "[::1]443",        // no colon before the port
        "no-colon-here",   //
        "1.2.3.4:65536",   // past the port range
        "1.2.3.4:4294967376",
        "1.2.3.4:",        // empty port
        "1.2.3.4:8x",      // not a number
        "1.2.3.4:-1",      //
        "",                //
    };
    for (const char* text : texts) {
        SocketAddress address("9.8.7.6", 5);
        EXPECT_FALSE(address.Parse(text)) << text;
        EXPECT_EQ("9.8.7.6:5", address.Text()) << text;
    }
}

TEST(IpAddress, PrivateAndLoopbackRanges) {
    struct Case {
        const char* text;
        bool is_private;
        bool loopback;
    };
    const Case cases[] = {
        {"10.1.2.3", true, false},   {"172.16.0.1", true, false}, {"172.31.0.1", true, false},
        {"172.32.0.1", false, false}, {"172.15.255.255", false, false},
        {"192.168.0.1", true, false}, {"169.254.1.1", true, false}, {"127.0.0.5", true, false},
        {"127.0.0.1", true, true},   {"8.8.8.8", false, false},   {"fe80::1", true, false},
        {"::1", true, true},         {"fe81::1", false, false},   {"2001:db8::1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.is_private, IpIsPrivate(Ip(c.text))) << c.text;
        EXPECT_EQ(c.loopback, SocketAddress(c.text, 1).IsLoopback()) << c.text;
    }
    // The name localhost counts as loopback only in exactly that case, and other unresolved names
    // never do.
    EXPECT_TRUE(SocketAddress("localhost", 1).IsLoopback());
    EXPECT_FALSE(SocketAddress("LOCALHOST", 1).IsLoopback());
    EXPECT_FALSE(SocketAddress("example.test", 1).IsLoopback());
}

TEST(IpAddress, MappedFormsAndText) {
    const IpAddress v4 = Ip("1.2.3.4");
    const IpAddress mapped = v4.AsIpv6();
    EXPECT_EQ(AF_INET6, mapped.Family());
    EXPECT_EQ("::ffff:1.2.3.4", mapped.Text());
    EXPECT_EQ(v4, mapped.Normalized());
    EXPECT_EQ(Ip("::1"), Ip("::1").Normalized());
    EXPECT_EQ(0x01020304u, v4.Ipv4HostOrder());
    EXPECT_EQ("", IpAddress().Text());
    // The output starts as a valid address, so the check shows that a failed parse resets it to no
    // family rather than leaving the old value.
    IpAddress out = v4;
    EXPECT_FALSE(ParseIp("1.2.3", &out));
    EXPECT_EQ(0, out.Family());
}

TEST(IpAddress, OrderIsNoFamilyThenIpv4ThenIpv6) {
    std::vector<IpAddress> ips = {Ip("::2"), Ip("10.0.0.2"), IpAddress(), Ip("::1"), Ip("9.255.0.0")};
    std::sort(ips.begin(), ips.end());
    std::vector<std::string> texts;
    for (const IpAddress& ip : ips) texts.push_back(ip.Text());
    EXPECT_EQ((std::vector<std::string>{"", "9.255.0.0", "10.0.0.2", "::1", "::2"}), texts);
    EXPECT_TRUE(Ip("::1") > Ip("1.1.1.1"));
    EXPECT_FALSE(IpAddress() < IpAddress());

    // Addresses: by ip, then by name (only when no ip is known), then port.
    EXPECT_TRUE(SocketAddress("a.test", 9) < SocketAddress("b.test", 1));
    EXPECT_TRUE(SocketAddress("1.1.1.1", 9) < SocketAddress("1.1.1.2", 1));
    EXPECT_TRUE(SocketAddress("1.1.1.1", 1) < SocketAddress("1.1.1.1", 2));
    // The integer constructor takes host order, so 0x01010101u equals the text 1.1.1.1.
    EXPECT_EQ(SocketAddress("1.1.1.1", 1), SocketAddress(0x01010101u, 1));
    EXPECT_NE(SocketAddress("a.test", 1), SocketAddress("b.test", 1));
}

TEST(SocketAddress, SystemRecordsRoundTrip) {
    sockaddr_in record;
    // ToSockaddrIn writes the port and address in network order.
    SocketAddress("1.2.3.4", 80).ToSockaddrIn(&record);
    EXPECT_EQ(AF_INET, record.sin_family);
    EXPECT_EQ(htons(80), record.sin_port);
    EXPECT_EQ(htonl(0x01020304), record.sin_addr.s_addr);
    SocketAddress back("name.test", 1);
    ASSERT_TRUE(back.FromSockaddrIn(record));
    EXPECT_EQ("1.2.3.4:80", back.Text());
    // An IPv6 address cannot fill a sockaddr_in, and the record comes out with family 0.
    SocketAddress("::1", 80).ToSockaddrIn(&record);
    EXPECT_EQ(0, record.sin_family);

    struct Case {
        IpAddress ip;
        size_t length;
    };
    // FillSockaddrStorage returns the length it filled: 16 for IPv4, 28 for IPv6 and 0 for no
    // family. Reading back succeeds only when something was written, and it gives the same address
    // and port.
    for (const Case& c : {Case{Ip("1.2.3.4"), 16}, Case{Ip("::1"), 28}, Case{IpAddress(), 0}}) {
        sockaddr_storage storage;
        EXPECT_EQ(c.length, FillSockaddrStorage(&storage, c.ip, 443)) << c.ip;
        SocketAddress from;
        EXPECT_EQ(c.length != 0, SocketAddressFromStorage(storage, &from)) << c.ip;
        if (c.length) {
            EXPECT_EQ(SocketAddress(c.ip, 443), from);
        }
    }
    sockaddr_storage dual;
    // The dual-stack form writes even an IPv4 address as a 28-byte IPv6 record.
    EXPECT_EQ(28u, SocketAddress("1.2.3.4", 80).ToDualStackStorage(&dual));
    EXPECT_EQ(AF_INET6, dual.ss_family);
}

TEST(SocketAddress, PacksAndUnpacks) {
    unsigned char packed[20];
    const SocketAddress v4("1.2.3.4", 80);
    // IPv4 packs to 8 bytes, and Pack refuses a buffer one byte short rather than writing part of
    // the form.
    ASSERT_EQ(8u, v4.PackedSize());
    EXPECT_FALSE(v4.Pack(packed, 7));
    ASSERT_TRUE(v4.Pack(packed, sizeof packed));
    EXPECT_EQ((std::vector<unsigned char>{0, 1, 0, 0x50, 1, 2, 3, 4}),
              std::vector<unsigned char>(packed, packed + 8));

    const SocketAddress v6("fe80::1", 0x1234);
    ASSERT_TRUE(v6.Pack(packed, sizeof packed));
    // Unpack replaces the address and port and takes the IPv6 family although the object held
    // IPv4, but it keeps the host name.
    SocketAddress back("kept.test", 1);  // an IPv4 address before unpacking
    ASSERT_TRUE(back.Unpack(packed, 20));
    EXPECT_EQ(v6.Address(), back.Address());
    EXPECT_EQ(0x1234, back.PortNumber());
    EXPECT_EQ("kept.test", back.HostName());
}

TEST(SocketAddress, UnpackingChecksTheLengthTheDataAnnounces) {
    // An IPv6 form cut to the size of an IPv4 one: held in a buffer of
    // exactly that size, so that reading on would be caught.
    std::vector<unsigned char> cut = {0, 2, 0, 80, 0xfe, 0x80, 0, 0};
    SocketAddress address("1.2.3.4", 7);
    EXPECT_FALSE(address.Unpack(cut.data(), cut.size()));
    std::vector<unsigned char> unknown = {0, 3, 0, 80, 1, 2, 3, 4};
    EXPECT_FALSE(address.Unpack(unknown.data(), unknown.size()));
    EXPECT_FALSE(address.Unpack(cut.data(), 3));
    EXPECT_EQ("1.2.3.4:7", address.Text());
}

TEST(SocketAddress, TextHelpers) {
    uint32_t value = 0;
    // TextToIpv4 has a form that reports success through its result and a one-argument form that
    // returns 0 on failure; TextToIp leaves its output alone when the text is no address.
    EXPECT_TRUE(SocketAddress::TextToIpv4("10.0.0.1", &value));
    EXPECT_EQ(0x0A000001u, value);
    EXPECT_EQ(0u, SocketAddress::TextToIpv4("10.0.0"));
    EXPECT_EQ("192.168.1.254", SocketAddress::Ipv4ToText(0xC0A801FEu));
    IpAddress ip = Ip("1.1.1.1");
    EXPECT_FALSE(SocketAddress::TextToIp("nope", &ip));
    EXPECT_EQ(Ip("1.1.1.1"), ip);
    EXPECT_TRUE(SocketAddress::TextToIp("::2", &ip));
    EXPECT_EQ(Ip("::2"), ip);
}

TEST(HostLookup, LocalhostThroughTheSystemsResolver) {
    // Uses the real resolver. error starts at -5, so a lookup that never writes it fails the check
    // for 0.
    int error = -5;
    hostent* entry = LookUpHost("localhost", &error);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(0, error);
    IpAddress ip;
    ASSERT_TRUE(IpFromHostEntry(entry, 0, &ip));
    EXPECT_TRUE(IpIsLoopback(ip));
    int count = 0;
    while (IpFromHostEntry(entry, count, &ip)) ++count;
    // count is the number of addresses the entry holds, so index count is the first one past the
    // end; index -1 must fail as well.
    EXPECT_FALSE(IpFromHostEntry(entry, -1, &ip));
    EXPECT_FALSE(IpFromHostEntry(entry, count, &ip));
    FreeHostEntry(entry);

    // ResolveIP fills in the address from the lookup but keeps the host name.
    SocketAddress address("localhost", 80);
    error = -5;
    ASSERT_TRUE(address.ResolveIP(false, &error));
    EXPECT_EQ(0, error);
    EXPECT_EQ("localhost", address.HostName());
    EXPECT_TRUE(IpIsLoopback(address.Address()));
    // A null host or a null error pointer makes LookUpHost return null.
    EXPECT_EQ(nullptr, LookUpHost(nullptr, &error));
    EXPECT_EQ(nullptr, LookUpHost("localhost", nullptr));
}

TEST(HostLookup, ANameNotFoundIsAFailureWhateverTheStatusSays) {
    // The system may answer a missing name with a success status and no
    // entry; only the result pointer tells, and the failure needs a code.
    HostLookupStandIn::Get().Script("missing.test", {ScriptedHost::kNotFound, {}});
    // kNotFoundNoCode answers with no entry and no error code, yet LookUpHost must still report a
    // nonzero error.
    HostLookupStandIn::Get().Script("silent.test", {ScriptedHost::kNotFoundNoCode, {}});
    int error = 0;
    EXPECT_EQ(nullptr, LookUpHost("missing.test", &error));
    EXPECT_EQ(HOST_NOT_FOUND, error);
    error = 0;
    EXPECT_EQ(nullptr, LookUpHost("silent.test", &error));
    EXPECT_NE(0, error);

    // With verbose logging captured, a failed ResolveIP returns the lookup's code, logs the name
    // and code, and leaves the any address.
    testsupport::LogCapture capture(LS_VERBOSE);
    SocketAddress address("missing.test", 80);
    error = 0;
    EXPECT_FALSE(address.ResolveIP(true, &error));
    EXPECT_EQ(HOST_NOT_FOUND, error);
    EXPECT_TRUE(address.IsAnyAddress());
    EXPECT_NE(std::string::npos, capture.text().find("ResolveIP: (missing.test) err: 1\n"));
}

TEST(HostLookup, GivesUpAfterTheFourthBufferThatIsStillTooSmall) {
    HostLookupStandIn::Get().Script("huge.test", {ScriptedHost::kNeverFits, {}});
    int error = 0;
    EXPECT_EQ(nullptr, LookUpHost("huge.test", &error));
    EXPECT_EQ(NETDB_INTERNAL, error);
    const size_t entry = sizeof(hostent);
    EXPECT_EQ((std::vector<size_t>{1024 - entry, 2048 - entry, 4096 - entry, 8192 - entry}),
              HostLookupStandIn::Get().BufferSizes("huge.test"));
}

TEST(HostLookup, Ipv6EntriesGiveTheirSixteenBytes) {
    // An IPv6 entry yields its sixteen address bytes, here the IPv6 loopback.
    HostLookupStandIn::Get().Script("six.test", {ScriptedHost::kIpv6, {}});
    int error = 0;
    hostent* entry = LookUpHost("six.test", &error);
    ASSERT_NE(nullptr, entry);
    IpAddress ip;
    ASSERT_TRUE(IpFromHostEntry(entry, 0, &ip));
    EXPECT_EQ(IpAddress::Ipv6Loopback(), ip);
    FreeHostEntry(entry);
}

TEST(SocketAddress, LocalMeansLoopbackThisMachinesNameOrItsAddresses) {
    const std::string name = SocketAddress::LocalHostName();
    ASSERT_FALSE(name.empty());
    // Once the machine's own name is scripted, LocalAddresses returns exactly the scripted
    // addresses, in order.
    HostLookupStandIn::Get().Script(name, {ScriptedHost::kIpv4, {"10.1.2.3", "192.168.7.7"}});
    std::vector<IpAddress> local;
    ASSERT_TRUE(SocketAddress::LocalAddresses(&local));
    EXPECT_EQ((std::vector<IpAddress>{Ip("10.1.2.3"), Ip("192.168.7.7")}), local);

    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    // IsLocal matches the machine's name in any case, unlike the localhost loopback check. It also
    // matches any listed address or loopback, but not other addresses or names.
    EXPECT_TRUE(SocketAddress(upper, 1).IsLocal());
    EXPECT_TRUE(SocketAddress("192.168.7.7", 1).IsLocal());
    EXPECT_TRUE(SocketAddress("127.0.0.1", 1).IsLocal());
    EXPECT_FALSE(SocketAddress("10.9.9.9", 1).IsLocal());
    EXPECT_FALSE(SocketAddress("other.test", 1).IsLocal());

    // When the own-name lookup fails, LocalAddresses returns false with an empty list and logs the
    // code. It also returns false when given no list.
    HostLookupStandIn::Get().Script(name, {ScriptedHost::kNotFound, {}});
    testsupport::LogCapture capture(LS_ERROR);
    EXPECT_FALSE(SocketAddress::LocalAddresses(&local));
    EXPECT_TRUE(local.empty());
    EXPECT_NE(std::string::npos, capture.text().find("gethostbyname err: 1\n"));
    EXPECT_FALSE(SocketAddress::LocalAddresses(nullptr));
}

}  // namespace
