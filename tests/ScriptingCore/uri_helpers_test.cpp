// Equality, the path helpers and the table of local host names.
#include <gtest/gtest.h>

#include "ScriptingCore/URI.h"

namespace {

// Protocol and host compare without regard to case ("WEB" and "web", "H" and "h"). Every other
// part must match exactly.
TEST(UriEquality, ComparesEveryPart) {
    const FB::URI base("web://u@h:8/p?a=1#t");
    EXPECT_EQ(base, FB::URI("WEB://u@H:8/p?a=1#t"));

    // Seven copies of base, each with exactly one part changed, so each part is shown to count on
    // its own.
    FB::URI changed[7] = {base, base, base, base, base, base, base};
    changed[0].protocol = "x";
    changed[1].userInfo = "v";
    changed[2].host = "g";
    changed[3].port = 9;
    changed[4].path = "/q";
    changed[5].query["a"] = "2";
    changed[6].anchor = "s";
    // Both operators are checked, since == and != could disagree.
    for (const FB::URI& other : changed) {
        EXPECT_FALSE(base == other) << other.format(true);
        EXPECT_TRUE(base != other) << other.format(true);
    }
}

// The file name is whatever follows the last slash. A path ending in "/" gives an empty name, and
// so does an empty path.
TEST(UriPath, FileNameIsTheLastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.txt", "b.txt"}, {"/a/", ""}, {"b", "b"}, {"", ""}, {"/", ""},
    };
    for (const auto& c : cases) {
        FB::URI uri;
        uri.path = c.first;
        EXPECT_EQ(c.second, uri.fileName()) << c.first;
    }
}

// Exactly one slash ends up between path and component, whether both, one or neither supply it. An
// empty component leaves the path unchanged, and an empty path gains a leading slash.
TEST(UriPath, AppendJoinsWithOneSlash) {
    struct Case {
        const char* path;
        const char* component;
        const char* joined;
    } cases[] = {
        {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"", "b", "/b"},
        {"/a", "b", "/a/b"},  {"/a/", "/b", "/a/b"}, {"/a", "", "/a"},
    };
    for (const Case& c : cases) {
        FB::URI uri;
        uri.path = c.path;
        uri.appendPathComponent(c.component);
        EXPECT_EQ(c.joined, uri.path) << c.path << " + " << c.component;
    }
}

// localhostNames is static, so it is cleared after each test to keep registrations from carrying
// over.
class UriLocalhost : public testing::Test {
protected:
    void TearDown() override { FB::URI::clearLocalhostNames(); }
};

TEST_F(UriLocalhost, RegisteringStoresTheAddressOrLoopback) {
    FB::URI::registerLocalhost("a", "");
    FB::URI::registerLocalhost("b", "10.0.0.1");
    FB::URI::registerLocalhost("b", "10.0.0.2");
    const std::map<std::string, std::string> expected{{"a", "127.0.0.1"}, {"b", "10.0.0.2"}};
    EXPECT_EQ(expected, FB::URI::localhostNames);
    FB::URI::clearLocalhostNames();
    EXPECT_TRUE(FB::URI::localhostNames.empty());
}

TEST_F(UriLocalhost, OnlyRegisteredNamesThatAreLoopbackCount) {
    EXPECT_FALSE(FB::URI("http://127.0.0.1/").isLocalhost());  // not registered

    FB::URI::registerLocalhost("127.0.0.1", "");
    FB::URI::registerLocalhost("localhost", "");  // resolved through /etc/hosts
    FB::URI::registerLocalhost("10.1.2.3", "");   // numeric: resolves to itself
    EXPECT_TRUE(FB::URI("http://127.0.0.1/").isLocalhost());
    EXPECT_TRUE(FB::URI("http://LocalHost:8080/x").isLocalhost());
    EXPECT_FALSE(FB::URI("http://10.1.2.3/").isLocalhost());
    EXPECT_FALSE(FB::URI("http://127.0.0.2/").isLocalhost());
}

}  // namespace
