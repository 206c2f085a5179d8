/*
 * Tests the plug-in log setup inside a wrapped home. prepareLogFilePath prunes week-old files,
 * names the new file after the time and process id, and creates the directory. initPluginLogging
 * configures logging only once, removes the legacy data directory, and reports failure to the
 * system log. Before each test the fixture clears the configured flag and both data trees, so each
 * test starts fresh; after it, the log file is closed.
 */
#include "common/LogSetup.h"

#include "common/ProductPaths.h"
#include "syslog_receiver.h"
#include "support/temp_dir.h"
#include "support/wrapped_home.h"
#include "talk/base/logging.h"
#include "talk/base/logoptions.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

RUN_TESTS_IN_WRAPPED_HOME();

namespace {

namespace fs = boost::filesystem;

class LogSetup : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the flag lets initPluginLogging configure again in each test. Errors from
        // remove_all are ignored because the trees may not exist.
        talk_base::SetLogConfigured(false);
        boost::system::error_code ec;
        fs::remove_all(testsupport::wrappedHome() + "/.config", ec);
        fs::remove_all(testsupport::wrappedHome() + "/Quillmark", ec);
        logs = qmkhelpers::getLogDir();
    }
    void TearDown() override { talk_base::ShutDownLogFile(); }

    // Writes a file below the log directory and backdates it by age seconds, so 8 * kDay makes it
    // eight days old.
    void addFile(const std::string& name, std::time_t age) {
        fs::create_directories((logs / name).parent_path());
        testsupport::writeFile((logs / name).string(), "old");
        fs::last_write_time(logs / name, std::time(nullptr) - age);
    }
    // Lists only the top level, sorted so comparisons do not depend on directory order.
    std::vector<std::string> logFiles() const {
        std::vector<std::string> names;
        for (fs::directory_iterator it(logs), end; it != end; ++it) names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path logs;
};

const std::time_t kDay = 86400;

// Every top-level file older than a week goes, .txt included. Sub-directories and their contents
// stay however old they are.
TEST_F(LogSetup, PrunesFilesOlderThanAWeekOnly) {
    addFile("eight.log", 8 * kDay);
    addFile("eight.txt", 8 * kDay);
    addFile("six.log", 6 * kDay);
    addFile("sub/ancient.log", 30 * kDay);
    std::string path;
    prepareLogFilePath("qmkinstallplugin", path, "log");
    EXPECT_EQ((std::vector<std::string>{"six.log", "sub"}), logFiles());
    EXPECT_TRUE(fs::exists(logs / "sub/ancient.log")) << "sub-directories are left alone";
}

TEST_F(LogSetup, AFileExactlyAWeekOldStaysOneSecondOlderGoes) {
    // The boundary is measured from the time in the new file's name; retry
    // when the clock ticked between setting the file's time and the call.
    const std::time_t kWeek = 604800;
    // Up to five attempts. An attempt counts only if the new file's name carries the same second
    // as now, because the week boundary is measured from that stamp.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t now = std::time(nullptr);
        fs::create_directories(logs);
        testsupport::writeFile((logs / "edge.log").string(), "");
        fs::last_write_time(logs / "edge.log", now - kWeek);
        testsupport::writeFile((logs / "past.log").string(), "");
        fs::last_write_time(logs / "past.log", now - kWeek - 1);
        std::string path;
        prepareLogFilePath("qmkinstallplugin", path, "log");
        if (path.find("qmkinstallplugin." + std::to_string(now) + "_") == std::string::npos) continue;
        EXPECT_TRUE(fs::exists(logs / "edge.log"));
        EXPECT_FALSE(fs::exists(logs / "past.log"));
        return;
    }
    FAIL() << "the clock kept ticking";
}

TEST_F(LogSetup, NamesTheFileAfterTimeAndProcessAndCreatesTheDirectory) {
    const std::time_t before = std::time(nullptr);
    std::string path;
    prepareLogFilePath("qmkinstallplugin", path, "log");
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(fs::is_directory(logs));
    const std::string prefix = logs.string() + "/qmkinstallplugin.";
    ASSERT_EQ(0u, path.find(prefix)) << path;
    const std::string rest = path.substr(prefix.size());
    // stoll reads the leading digits and stops at the underscore.
    const std::time_t stamp = std::stoll(rest);
    EXPECT_LE(before, stamp);
    EXPECT_GE(after, stamp);
    EXPECT_EQ(std::to_string(stamp) + "_" + std::to_string(getpid()) + ".log", rest);
}

// The first call removes the legacy tree with its nested files and opens one log file. The second
// call keeps writing that file and does not prune, so stale.log survives. The directory then holds
// two files, and the LS_VERBOSE line is below the configured level.
TEST_F(LogSetup, FirstInstanceConfiguresLoggingOnceIntoANewFile) {
    const std::string legacy = testsupport::wrappedHome() + "/Quillmark/Velto";
    fs::create_directories(legacy + "/deep");
    testsupport::writeFile(legacy + "/x", "");
    testsupport::writeFile(legacy + "/deep/y", "");

    initPluginLogging();
    EXPECT_TRUE(talk_base::IsLogConfigured());
    EXPECT_FALSE(fs::exists(testsupport::wrappedHome() + "/Quillmark/Velto"));
    const std::vector<std::string> first = logFiles();
    ASSERT_EQ(1u, first.size());

    LOG(LS_INFO) << "first line";
    LOG(LS_VERBOSE) << "not at this level";
    addFile("stale.log", 8 * kDay);
    initPluginLogging();  // the second instance
    LOG(LS_INFO) << "second line";
    talk_base::ShutDownLogFile();

    EXPECT_TRUE(fs::exists(logs / "stale.log")) << "no second pruning";
    const std::string text = testsupport::readFile((logs / first[0]).string());
    EXPECT_NE(std::string::npos, text.find("first line\n"));
    EXPECT_NE(std::string::npos, text.find("second line\n")) << "the same file goes on";
    EXPECT_EQ(std::string::npos, text.find("not at this level"));
    EXPECT_EQ(2u, logFiles().size());
}

// While the plug-in data path is a plain file, logging stays unconfigured and one error goes to
// the system log. Once the file is removed, the next call succeeds.
TEST_F(LogSetup, FailureGoesToTheSystemLogAndTheNextInstanceRetries) {
    testsupport::SyslogReceiver syslog;
    // The plug-in data directory is a plain file: the log directory cannot be made.
    fs::create_directories(fs::path(qmkhelpers::getPluginDataDir()).parent_path());
    testsupport::writeFile(qmkhelpers::getPluginDataDir(), "");
    initPluginLogging();
    EXPECT_FALSE(talk_base::IsLogConfigured());
    const std::string message = syslog.next();
    EXPECT_EQ(0u, message.find("<11>")) << message;
    EXPECT_EQ("Quillmark Error in creating log file", testsupport::SyslogReceiver::body(message));

    fs::remove(qmkhelpers::getPluginDataDir());
    initPluginLogging();
    EXPECT_TRUE(talk_base::IsLogConfigured());
    EXPECT_EQ(1u, logFiles().size());
}

}  // namespace
