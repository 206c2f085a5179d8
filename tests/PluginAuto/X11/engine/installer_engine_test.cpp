// The product plug-in in the real engine: the sample page's whole road
// (yum fails, the installer downloads through the engine, is saved and
// installed), its failures 15 and 16, a page of another site, a plug-in
// removed during its download, and ten loads in one process.
//
// These tests exist once the build makes the plug-in library (the
// npqmkinstallplugin target); before that this file holds none.
#include "support/random_bytes.h"
#include "PluginAuto/X11/engine/engine_run.h"

#include <gtest/gtest.h>

#ifdef NPQMKINSTALLPLUGIN_SO

#include <boost/filesystem.hpp>
#include <cstdio>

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
    std::vector<std::vector<long>> stats;  // fds, threads, rss per load
    for (const auto& l : r.output) {
        long fds, threads, rss;
        if (std::sscanf(l.c_str(), "stats: fds=%ld threads=%ld rss_kb=%ld", &fds, &threads, &rss) == 3)
            stats.push_back({fds, threads, rss});
    }
    ASSERT_EQ(10u, stats.size()) << r.describe();
    EXPECT_EQ(10u, run.home().stubCalls("yum").size());
    // From the second load on (the first starts the one log writer the
    // process keeps), nothing may pile up.
    EXPECT_LE(stats[9][0], stats[1][0]) << r.describe();
    EXPECT_LE(stats[9][1], stats[1][1]) << r.describe();
    EXPECT_LE(stats[9][2], stats[1][2] + 20000) << r.describe();
}

#endif  // NPQMKINSTALLPLUGIN_SO
