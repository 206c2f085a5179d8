/*
 * Tests the path helpers, which build every path from the wrapped home even when HOME points
 * elsewhere and create nothing when asked. It also tests the newest-log lookup, the text helpers
 * endsWith and quoted, and detectProxySettings against a fake browser host. The host's answer map
 * decides whether a proxy is found.
 */
#include "common/ProductPaths.h"
#include "common/ProxySettings.h"

#include "support/fake_browser_host.h"
#include "support/temp_dir.h"
#include "support/wrapped_home.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

RUN_TESTS_IN_WRAPPED_HOME();

namespace {

namespace fs = boost::filesystem;

TEST(ProductPaths, EveryPathHangsOffTheUserDatabaseHomeWithItsDotPiece) {
    // Setting HOME elsewhere shows that the paths do not use it.
    setenv("HOME", "/not/this/one", 1);
    const std::string home = testsupport::wrappedHome();
    EXPECT_EQ(home + "/./.config/Quillmark", qmkhelpers::getConfigRoot());
    EXPECT_EQ(home + "/./.config/Quillmark/qmkinstallplugin", qmkhelpers::getPluginDataDir());
    EXPECT_EQ(home + "/./.config/Quillmark/qmkinstallplugin/downloads", qmkhelpers::getDownloadDir());
    EXPECT_EQ(home + "/./.config/Quillmark/qmkinstallplugin/logs", qmkhelpers::getLogDir());
    EXPECT_EQ(home + "/./Quillmark/Velto", qmkhelpers::getLegacyDataDir());
    EXPECT_EQ("/usr/lib64/mozilla/plugins/.qmkplugin/config/config.xml", qmkhelpers::getMasterConfigFile());
    EXPECT_FALSE(fs::exists(home + "/.config")) << "asking for a path creates nothing";
}

TEST(ProductPaths, LogBaseNameGainsAnUnderscore) {
    qmkhelpers::setLogBaseName("run");
    EXPECT_EQ(qmkhelpers::getLogDir() + "/run_", qmkhelpers::getCurrentLogFile());
}

TEST(ProductPaths, NewestLogFileIsFoundBelowTheLogDirectory) {
    const fs::path logs = qmkhelpers::getLogDir();
    // With no log directory, the result is the directory and a slash, with no file name.
    EXPECT_EQ(logs.string() + "/", qmkhelpers::getNewestLogFile()) << "no directory yet";
    fs::create_directories(logs / "old");
    const std::time_t now = std::time(nullptr);
    const struct {
        const char* name;
        std::time_t written;
    } files[] = {{"a.log", now - 100}, {"old/deep.log", now - 10}, {"b.log", now - 50}};
    for (const auto& file : files) {
        testsupport::writeFile((logs / file.name).string(), "x");
        fs::last_write_time(logs / file.name, file.written);
    }
    // old/deep.log is newest at now - 10, and is reported joined straight to the log directory,
    // without its sub-directory.
    EXPECT_EQ(logs.string() + "/deep.log", qmkhelpers::getNewestLogFile());
}

TEST(TextHelpers, EndsWith) {
    const struct {
        const char* text;
        const char* tail;
        bool expected;
    } cases[] = {{"abc", "bc", true}, {"bc", "abc", false}, {"abc", "", true}, {"", "", true},
                 {"abc", "abc", true}, {"abc", "ab", false}};
    for (const auto& c : cases) EXPECT_EQ(c.expected, qmkhelpers::endsWith(c.text, c.tail)) << c.text << "|" << c.tail;
}

TEST(TextHelpers, QuotedWrapsWithoutEscaping) {
    std::string text = "a \"b\" c";
    qmkhelpers::quoted(text);
    EXPECT_EQ("\"a \"b\" c\"", text);
}

class ProxyHost : public testsupport::FakeBrowserHost {
public:
    std::map<std::string, std::string> answer;
    // Copies the whole answer into settings and reports success only when it has entries.
    bool proxySettingsForUrl(std::map<std::string, std::string>& settings, const std::string&) override {
        settings = answer;
        return !answer.empty();
    }
};

// proxy becomes hostname:port. The type is added to types as [type:1]/ only when not already
// listed, so both calls end with one entry. An empty answer or a null host gives false.
TEST(ProxySettings, HostPortAndTypeFromTheBrowser) {
    auto host = boost::make_shared<ProxyHost>();
    host->answer = {{"hostname", "P"}, {"port", "3128"}, {"type", "http"}};
    std::string proxy, types = "[http:1]/";
    EXPECT_TRUE(qmkhelpers::detectProxySettings(host, "http://x/", proxy, types));
    EXPECT_EQ("P:3128", proxy);
    EXPECT_EQ("[http:1]/", types) << "a listed type is not added twice";

    types.clear();
    proxy.clear();
    EXPECT_TRUE(qmkhelpers::detectProxySettings(host, "http://x/", proxy, types));
    EXPECT_EQ("[http:1]/", types);

    host->answer.clear();
    proxy.clear();
    EXPECT_FALSE(qmkhelpers::detectProxySettings(host, "http://x/", proxy, types));
    EXPECT_FALSE(qmkhelpers::detectProxySettings(nullptr, "http://x/", proxy, types));
}

}  // namespace
