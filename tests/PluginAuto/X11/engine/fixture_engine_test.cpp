// The engine harness proven with the fixture plug-in: QtWebKit loads it from
// the run's plug-in folder, the page scripts it, its worker thread reaches
// the page through the main thread, downloads come through the proxy, and
// the plug-in runs in the private home with the stub programs.
#include "support/random_bytes.h"
#include "PluginAuto/X11/engine/engine_run.h"
#include "PluginAuto/X11/fixture/fixture_digest.h"

#include <gtest/gtest.h>


using enginetest::EngineResult;
using enginetest::EngineRun;

namespace {

EngineRun fixtureRun() {
    EngineRun run;
    run.addPlugin(NPFIXTURE_SO);
    run.copySites(ENGINE_SITES_DIR);
    return run;
}

}  // namespace

TEST(EngineFixture, PageScriptsThePluginInThePrivateHome) {
    EngineRun run = fixtureRun();
    const EngineResult r = run.open("http://quillmark.com/fixture.html");
    ASSERT_EQ(0, r.status) << r.describe();
    EXPECT_TRUE(r.hasConsole("greet: hello, engine")) << r.describe();
    EXPECT_TRUE(r.hasConsole("pageHref: http://quillmark.com/fixture.html")) << r.describe();
    EXPECT_TRUE(r.hasConsole("home: " + run.home().home())) << r.describe();
    // The stub yum exits 1; system() reports it as a wait status.
    EXPECT_TRUE(r.hasConsole("yum: 256")) << r.describe();
    EXPECT_EQ(std::vector<std::string>{"-y update qmkplugin"}, run.home().stubCalls("yum"));
    // <param> values of an <object> reach NPP_New after its own attributes.
    ASSERT_EQ(1u, r.consoleAfter("params: ").size()) << r.describe();
    EXPECT_NE(std::string::npos, r.consoleAfter("params: ")[0].find("a=1;")) << r.describe();
    // The engine hides the exception's text behind its own.
    EXPECT_TRUE(r.hasConsole("fail: Error: Error calling method on NPObject.")) << r.describe();
    EXPECT_TRUE(r.hasConsole("later: hi main=true")) << r.describe();
}

TEST(EngineFixture, DownloadsComeThroughTheProxyAsFileAndFailuresAreNotified) {
    EngineRun run = fixtureRun();
    const std::string data = testsupport::randomBytes(300000);
    run.writeSiteFile("quillmark.com/data.bin", data);
    const EngineResult r = run.open("http://quillmark.com/download.html");
    ASSERT_EQ(0, r.status) << r.describe();
    EXPECT_TRUE(r.hasConsole("asfile: reason=0 bytes=300000 digest=" + fixture::digest(data))) << r.describe();
    ASSERT_EQ(1u, r.consoleAfter("asfile events: ").size()) << r.describe();
    const std::string events = r.consoleAfter("asfile events: ")[0];
    EXPECT_EQ(0u, events.find("NewStream end=300000,")) << events;
    EXPECT_NE(std::string::npos, events.find(",AsFile same,DestroyStream 0,URLNotify 0")) << events;
    EXPECT_EQ(std::string::npos, events.find("out of order")) << events;
    // A URL the proxy does not have ends with a failed notification.
    ASSERT_EQ(1u, r.consoleAfter("missing: reason=").size()) << r.describe();
    EXPECT_NE("0", r.consoleAfter("missing: reason=")[0].substr(0, 1)) << r.describe();
    bool servedData = false;
    for (const auto& l : r.served) servedData |= l == "GET http://quillmark.com/data.bin 200 300000";
    EXPECT_TRUE(servedData) << r.describe();
}

TEST(EngineFixture, PluginRemovedDuringADownloadLeavesTheEngineRunning) {
    EngineRun run = fixtureRun();
    run.writeSiteFile("quillmark.com/endless.bin", testsupport::randomBytes(1 << 20));
    run.stall("endless.bin");
    const EngineResult r = run.open("http://quillmark.com/dropped.html");
    ASSERT_EQ(0, r.status) << r.describe();
    EXPECT_TRUE(r.hasConsole("started: 0")) << r.describe();
    EXPECT_TRUE(r.hasConsole("removed")) << r.describe();
    bool stalled = false;
    for (const auto& l : r.served) stalled |= l.find("endless.bin 200") != std::string::npos && l.find("stalled") != std::string::npos;
    EXPECT_TRUE(stalled) << r.describe();
}

TEST(EngineFixture, ReloadsRunThePageEachTimeAndReportProcessUse) {
    EngineRun run = fixtureRun();
    enginetest::OpenOptions options;
    options.reloads = 2;
    options.stats = true;
    const EngineResult r = run.open("http://quillmark.com/fixture.html", options);
    ASSERT_EQ(0, r.status) << r.describe();
    size_t greets = 0;
    for (const auto& l : r.console) greets += l == "greet: hello, engine";
    EXPECT_EQ(3u, greets) << r.describe();
    ASSERT_EQ(3u, r.stats.size()) << r.describe();
    for (const auto& s : r.stats) EXPECT_EQ(0, s.deletedFiles) << r.describe();
}

TEST(EngineFixture, PageThatNeverFinishesTimesOut) {
    EngineRun run = fixtureRun();
    enginetest::OpenOptions options;
    options.timeoutSeconds = 3;
    options.doneText = "NEVER PRINTED";
    const EngineResult r = run.open("http://quillmark.com/fixture.html", options);
    EXPECT_EQ(2, r.status) << r.describe();
}
