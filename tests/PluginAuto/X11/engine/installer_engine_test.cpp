// The product plug-in in the real engine: the sample page's whole road
// (yum fails, the installer downloads through the engine, is saved and
// installed), its failures 15 and 16, a page of another site, a plug-in
// removed during its download, ten loads in one process, and many pages in
// one process that each remove the plug-in mid-download.
//
// These tests exist once the build makes the plug-in library (the
// npqmkinstallplugin target); before that this file holds none.
#include "support/random_bytes.h"
#include "PluginAuto/X11/engine/engine_run.h"

#include <gtest/gtest.h>

#ifdef NPQMKINSTALLPLUGIN_SO

#include <algorithm>
#include <boost/filesystem.hpp>
#include <climits>

using enginetest::EngineResult;
using enginetest::EngineRun;

namespace {

const char* const kInstallerFile = "quillmark.com/downloads/qmkplugin-2.2.42.6.rpm";

std::string installerBytes() { return testsupport::randomBytes(400000, 5); }

EngineRun productRun() {
    EngineRun run;
    run.addPlugin(NPQMKINSTALLPLUGIN_SO);
    run.copySites(SAMPLE_SITES_DIR);
    run.copySites(ENGINE_SITES_DIR);
    return run;
}

std::string dataDir(EngineRun& run) { return run.home().home() + "/./.config/Quillmark/qmkinstallplugin"; }

// Every log file of the plug-in, one after the other.
std::string logText(EngineRun& run) {
    namespace fs = boost::filesystem;
    std::string all;
    const fs::path dir = dataDir(run) + "/logs";
    if (!fs::is_directory(dir)) return all;
    for (fs::directory_iterator it(dir), end; it != end; ++it) all += testsupport::readFile(it->path().string());
    return all;
}

}  // namespace

TEST(InstallerEngine, SamplePageUpdatesAllTheWay) {
    EngineRun run = productRun();
    const std::string installer = installerBytes();
    run.writeSiteFile(kInstallerFile, installer);
    const EngineResult r = run.open("http://quillmark.com/");
    ASSERT_EQ(0, r.status) << r.describe();
    EXPECT_TRUE(r.hasConsole("getVersion: 2.2.42.5")) << r.describe();
    EXPECT_TRUE(r.hasConsole("echo: hello from the page")) << r.describe();
    EXPECT_TRUE(r.hasConsole("getErrorString(15): \"AutoUpate, Download operation failed \"")) << r.describe();
    EXPECT_TRUE(r.hasConsole("getErrorString(16): \"AutoUpate, Installation operation failed\"")) << r.describe();
    EXPECT_TRUE(r.hasConsole("success: 0 Success")) << r.describe();
    const auto progress = r.consoleAfter("progress: ");
    ASSERT_FALSE(progress.empty()) << r.describe();
    EXPECT_EQ("100", progress.back()) << r.describe();

    EXPECT_EQ(std::vector<std::string>{"-y update qmkplugin"}, run.home().stubCalls("yum"));
    const std::string saved = dataDir(run) + "/downloads/qmkplugin-2.2.42.6.rpm";
    EXPECT_EQ(std::vector<std::string>{saved}, run.home().stubCalls("gpk-install-local-file"));
    EXPECT_TRUE(testsupport::readFile(saved) == installer) << "the saved installer differs from the served one";
    const std::string log = logText(run);
    EXPECT_NE(std::string::npos, log.find("Installer command: yum -y update qmkplugin")) << log;
    EXPECT_NE(std::string::npos, log.find("updatePluginCallback SUCCESS")) << log;
}

TEST(InstallerEngine, DownloadThatFailsReports15AndInstallsNothing) {
    EngineRun run = productRun();  // no installer file: the proxy answers 404
    const EngineResult r = run.open("http://quillmark.com/");
    ASSERT_EQ(0, r.status) << r.describe();
    EXPECT_TRUE(r.hasConsole("failure: 15 AutoUpate, Download operation failed ")) << r.describe();
    EXPECT_TRUE(run.home().stubCalls("gpk-install-local-file").empty());
}

TEST(InstallerEngine, InstallerThatFailsReports16) {
    EngineRun run = productRun();
    run.writeSiteFile(kInstallerFile, installerBytes());
    run.home().addStub("gpk-install-local-file", 1);
    const EngineResult r = run.open("http://quillmark.com/");
    ASSERT_EQ(0, r.status) << r.describe();
    EXPECT_TRUE(r.hasConsole("failure: 16 AutoUpate, Installation operation failed")) << r.describe();
    EXPECT_EQ(1u, run.home().stubCalls("gpk-install-local-file").size());
}

TEST(InstallerEngine, PageOfAnotherSiteGetsTheScriptErrorAndRunsNothing) {
    EngineRun run = productRun();
    const EngineResult r = run.open("http://evil.test/quillmark.com/");
    ASSERT_EQ(0, r.status) << r.describe();
    ASSERT_EQ(1u, r.consoleAfter("updatePlugin error: ").size()) << r.describe();
    EXPECT_TRUE(run.home().stubCalls("yum").empty());
    EXPECT_TRUE(run.home().stubCalls("gpk-install-local-file").empty());
    for (const auto& l : r.served) EXPECT_EQ(std::string::npos, l.find("installer.rpm")) << l;
}

TEST(InstallerEngine, PluginRemovedDuringItsDownloadLeavesTheEngineRunning) {
    EngineRun run = productRun();
    run.writeSiteFile(kInstallerFile, installerBytes());
    run.stall("qmkplugin-2.2.42.6.rpm");
    const EngineResult r = run.open("http://quillmark.com/dropped-update.html");
    ASSERT_EQ(0, r.status) << r.describe();
    EXPECT_TRUE(r.hasConsole("removed")) << r.describe();
    EXPECT_TRUE(r.consoleAfter("success: ").empty()) << r.describe();
    EXPECT_TRUE(run.home().stubCalls("gpk-install-local-file").empty());
}

TEST(InstallerEngine, TenLoadsLeaveNoGrowthBehind) {
    EngineRun run = productRun();
    run.home().addStub("yum", 0);  // each load updates through the package manager alone
    enginetest::OpenOptions options;
    options.reloads = 9;
    options.stats = true;
    options.timeoutSeconds = 120;
    const EngineResult r = run.open("http://quillmark.com/", options);
    ASSERT_EQ(0, r.status) << r.describe();
    const auto& stats = r.stats;
    ASSERT_EQ(10u, stats.size()) << r.describe();
    EXPECT_EQ(10u, run.home().stubCalls("yum").size());
    // From the second load on (the first starts the one log writer the
    // process keeps), nothing may pile up.
    EXPECT_LE(stats[9].fds, stats[1].fds) << r.describe();
    EXPECT_LE(stats[9].threads, stats[1].threads) << r.describe();
    EXPECT_LE(stats[9].rssKb, stats[1].rssKb + 20000) << r.describe();
}

// Page after page in one engine process, each starting the installer
// download (served over two seconds) and removing the plug-in at the
// download's first progress report, while the download still runs. What
// the engine opened for a download must go with it: after the last page it
// holds no more descriptors and no more deleted files than after the first
// few. (A download delivered as a file left the engine's partial copy open
// on every page.)
TEST(InstallerEngine, PagesThatRemoveThePluginMidDownloadLeaveNothingOpen) {
    const size_t pages = 100;
    EngineRun run = productRun();
    run.writeSiteFile(kInstallerFile, installerBytes());
    run.slow("qmkplugin-2.2.42.6.rpm");
    enginetest::OpenOptions options;
    options.reloads = pages - 1;
    options.stats = true;
    options.timeoutSeconds = 240;
    const EngineResult r = run.open("http://quillmark.com/dropped-update.html", options);
    ASSERT_EQ(0, r.status) << r.describe();
    ASSERT_EQ(pages, r.stats.size()) << r.describe();
    size_t removed = 0;
    for (const auto& l : r.console) removed += l == "removed";
    EXPECT_EQ(pages, removed) << r.describe();
    EXPECT_TRUE(r.consoleAfter("success: ").empty()) << r.describe();

    // A connection of the page just left may still be closing when a load
    // ends, so the first five pages give the most and the last five the
    // least: a descriptor left behind by every page lifts the least far
    // above the most.
    enginetest::LoadStats early, late;
    late.fds = late.deletedFiles = LONG_MAX;
    for (size_t i = 0; i < 5; ++i) {
        early.fds = std::max(early.fds, r.stats[i].fds);
        early.deletedFiles = std::max(early.deletedFiles, r.stats[i].deletedFiles);
        late.fds = std::min(late.fds, r.stats[pages - 1 - i].fds);
        late.deletedFiles = std::min(late.deletedFiles, r.stats[pages - 1 - i].deletedFiles);
    }
    EXPECT_LE(late.fds, early.fds) << r.describe();
    EXPECT_LE(late.deletedFiles, early.deletedFiles) << r.describe();
}

#endif  // NPQMKINSTALLPLUGIN_SO
