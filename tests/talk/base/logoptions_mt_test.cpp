// Logging configured from option words, with the real log file writer.
#include "talk/base/logoptions.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_line.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "talk/base/logging.h"

namespace {

using namespace talk_base;
using testsupport::readFile;

// access with F_OK only checks that the path exists, so a test can tell whether ApplyLogOptions
// created the file.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Each test begins and ends with Reset, so the global logging state one test leaves cannot change
// the next. TZ is set to UTC so that the local time stamps in the file can be parsed back with
// timegm.
class LogOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        Reset();
    }
    void TearDown() override { Reset(); }
    // Back to the state at load: no sink, nothing to stderr, time stamps only.
    static void Reset() {
        ShutDownLogFile();
        ApplyLogOptions("none debug", nullptr);
        LogEntry::SetTimeStamps(true);
        LogEntry::SetThreadIds(false);
    }

    // Declared before path, so it is already constructed when path's initializer calls dir.file.
    testsupport::TempDir dir;
    const std::string path = dir.file("log");
};

int g_built = 0;
// Counts how often a log statement's stream expression was evaluated; a count of zero after a
// verbose LOG shows that a line below the level is never built.
int Built() { return ++g_built; }

TEST_F(LogOptionsTest, TheSystemsWordsSendInfoAndAboveToTheFileOnly) {
    ApplyLogOptions("info file none debug thread", path.c_str());
    EXPECT_EQ(LogEntry::minLevel.load(), LS_INFO);

    testing::internal::CaptureStderr();
    const time_t before = time(nullptr);
    LOG(LS_VERBOSE) << "not built " << Built();
    LOG(LS_INFO) << "an info line";
    // __LINE__ - 1 is the line of the LOG statement above, which the file's line must name.
    const int info_line = __LINE__ - 1;
    LOG(LS_ERROR) << "an error line";
    // time() reads the coarse clock, which may still show the previous second
    // after the log line read the precise one: take the end from the precise clock.
    timeval end_tv;
    gettimeofday(&end_tv, nullptr);
    const time_t after = end_tv.tv_sec;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_built, 0);

    // Shutting the log file down first makes the writer put its buffered lines into the file
    // before it is read.
    ShutDownLogFile();
    const auto lines = testsupport::SplitLines(readFile(path));
    ASSERT_EQ(lines.size(), 2u);
    testsupport::LogLine info, error;
    ASSERT_TRUE(testsupport::ParseLogLine(lines[0], &info)) << lines[0];
    ASSERT_TRUE(testsupport::ParseLogLine(lines[1], &error)) << lines[1];
    EXPECT_EQ(info.level, "INFO");
    EXPECT_EQ(info.file, "logoptions_mt_test.cpp");
    EXPECT_EQ(info.line, info_line);
    EXPECT_EQ(info.text, "an info line");
    EXPECT_EQ(error.level, "ERROR");
    EXPECT_EQ(error.text, "an error line");
    char tid[32];
    snprintf(tid, sizeof(tid), "%lx", static_cast<long>(syscall(SYS_gettid)));
    EXPECT_EQ(info.thread, tid);
    // The time stamp is the local (here UTC) time of the call.
    tm parsed = {};
    ASSERT_NE(strptime(info.date.c_str(), "%a %b %d %H:%M:%S %Y", &parsed), nullptr);
    const time_t stamped = timegm(&parsed);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
}

// Switching the log file while a thread logs: the new file takes over
// before the old one is drained and closed, so each line is in exactly one
// of the files. The thread logs slowly enough that its ring never fills.
TEST_F(LogOptionsTest, NoLineIsLostOrDoubledWhileTheFileIsSwitched) {
    // With 8 files and 40 lines a file, the loop switches 7 times, each after another 40 lines,
    // and the test stops once 320 lines are logged.
    const int kFiles = 8, kLinesPerFile = 40;
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) files.push_back(dir.file("switch" + std::to_string(i)));
    ApplyLogOptions("info file", files[0].c_str());

    std::atomic<int> logged{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int number = 0; !stop.load(); ++number) {
            LOG(LS_INFO) << "number " << number;
            // Stored after LOG returns, so logged counts lines already handed to the logger, and
            // the check below covers numbers 0 to logged - 1.
            logged.store(number + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));  // pace, not synchronisation
        }
    });
    for (int i = 1; i < kFiles; ++i) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return logged.load() >= i * kLinesPerFile; }));
        ApplyLogOptions("info file", files[i].c_str());
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return logged.load() >= kFiles * kLinesPerFile; }));
    stop.store(true);
    writer.join();
    ShutDownLogFile();

    std::map<int, int> seen;  // number -> times found
    for (const std::string& file : files) {
        std::istringstream lines(readFile(file));
        std::string line;
        while (std::getline(lines, line)) {
            // Every line must carry the writer's text; the 10 skips the length of "): number ",
            // leaving the digits for stoi.
            const size_t at = line.find("): number ");
            ASSERT_NE(at, std::string::npos) << line;
            ++seen[std::stoi(line.substr(at + 10))];
        }
    }
    std::string missing, doubled;
    // operator[] yields zero for a number that no file held, which marks it as missing.
    for (int number = 0; number < logged.load(); ++number) {
        if (seen[number] == 0) missing += " " + std::to_string(number);
        if (seen[number] > 1) doubled += " " + std::to_string(number);
    }
    EXPECT_EQ(missing, "") << "lines in no file";
    EXPECT_EQ(doubled, "") << "lines in two files";
}

// Reset before each case keeps one case's levels from leaking into the next, and each case gets
// its own file name so Exists reports only that case's file. The table shows extra blanks and an
// unknown word such as "bogus" being passed over, and "error ... warning" ending at warning.
TEST_F(LogOptionsTest, WordsSetTheFileLevelAndTheStderrThreshold) {
    struct Case {
        const char* words;
        bool file;       // a log file is opened
        int file_level;  // lowest sink level afterwards
        int min_level;
    };
    const Case cases[] = {
        {"file", true, LS_VERBOSE, LS_VERBOSE},  // the running level starts at verbose
        {"", false, LS_NONE, LS_NONE},
        {"none file", false, LS_NONE, LS_NONE},
        {"debug", false, LS_NONE, LS_VERBOSE},
        {"  info  file   bogus none  debug ", true, LS_INFO, LS_INFO},
        {"error debug warning file", true, LS_WARNING, LS_WARNING},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Reset();
        const std::string file = dir.file("log" + std::to_string(n++));
        ApplyLogOptions(c.words, file.c_str());
        EXPECT_EQ(Exists(file), c.file);
        EXPECT_EQ(LogEntry::LowestSinkLevel(nullptr), c.file_level);
        EXPECT_EQ(LogEntry::minLevel.load(), c.min_level);
    }
}

// The second call names no level and no "file", yet the warning written after it lands in the
// second file while the first stays empty, and the file level stays at warning.
TEST_F(LogOptionsTest, ALaterConfigurationKeepsTheEarlierFileLevelAndReplacesTheFile) {
    const std::string first = dir.file("first"), second = dir.file("second");
    ApplyLogOptions("warning file", first.c_str());
    ApplyLogOptions("thread", second.c_str());
    EXPECT_EQ(LogEntry::LowestSinkLevel(nullptr), LS_WARNING);
    LOG(LS_WARNING) << "to the second file";
    ShutDownLogFile();
    EXPECT_EQ(readFile(first), "");
    EXPECT_NE(readFile(second).find("to the second file"), std::string::npos);
}

// With the stderr threshold at warning and no "debug" word, the info line goes only to the file,
// while the warning line also reaches stderr.
TEST_F(LogOptionsTest, WithoutDebugTheStderrThresholdStaysWhereItWas) {
    LogEntry::SetStderrLevel(LS_WARNING);
    ApplyLogOptions("info file", path.c_str());
    testing::internal::CaptureStderr();
    LOG(LS_INFO) << "file only";
    LOG(LS_WARNING) << "file and stderr";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("file only"), std::string::npos) << err;
    EXPECT_NE(err.find("file and stderr"), std::string::npos) << err;
}

// rfind with position 0 tests whether the bare file starts with the level and file name, meaning
// that no stamp comes first. The stamped line is checked by fixed positions: '[' at 0, ':' at 25
// and "] INFO(" from 29.
TEST_F(LogOptionsTest, TstampSwitchesTimeStampsOnAndNothingSwitchesThemOff) {
    const std::string bare = dir.file("bare"), stamped = dir.file("stamped");
    LogEntry::SetTimeStamps(false);
    ApplyLogOptions("info file", bare.c_str());
    LOG(LS_INFO) << "bare";
    ApplyLogOptions("tstamp", stamped.c_str());
    LOG(LS_INFO) << "stamped";
    ShutDownLogFile();
    EXPECT_EQ(readFile(bare).rfind("INFO(logoptions_mt_test.cpp:", 0), 0u) << readFile(bare);
    const std::string line = readFile(stamped);
    ASSERT_GT(line.size(), 36u) << line;
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line[25], ':');
    EXPECT_EQ(line.compare(29, 7, "] INFO("), 0) << line;
    EXPECT_EQ(line.substr(line.size() - 11), "): stamped\n") << line;
}

TEST_F(LogOptionsTest, AFileThatCannotBeOpenedLeavesNoSink) {
    // The directory "missing" is never made, so opening the file fails; the test then expects no
    // sink, a minLevel of none, and a LOG that still runs to completion.
    ApplyLogOptions("info file none debug thread", dir.file("missing/log").c_str());
    EXPECT_EQ(LogEntry::LowestSinkLevel(nullptr), LS_NONE);
    EXPECT_EQ(LogEntry::minLevel.load(), LS_NONE);
    LOG(LS_ERROR) << "goes nowhere";
}

TEST_F(LogOptionsTest, EncryptWritesBlocksInsteadOfText) {
    // With "encrypt" the file holds at least one 128-byte block, its length is a whole number of
    // blocks, and a word of the logged text cannot be found in it.
    ApplyLogOptions("info file encrypt", path.c_str());
    LOG(LS_INFO) << "a line that must not be readable in the file";
    ShutDownLogFile();
    const std::string contents = readFile(path);
    EXPECT_GT(contents.size(), 0u);
    EXPECT_EQ(contents.size() % 128, 0u);
    EXPECT_EQ(contents.find("readable"), std::string::npos);
}

TEST_F(LogOptionsTest, TheConfiguredFlagIsOnlyWhatWasSet) {
    // ApplyLogOptions leaves the configured flag false; only SetLogConfigured changes it, in
    // either direction.
    SetLogConfigured(false);
    ApplyLogOptions("info file", path.c_str());
    EXPECT_FALSE(IsLogConfigured());
    SetLogConfigured(true);
    EXPECT_TRUE(IsLogConfigured());
    SetLogConfigured(false);
    EXPECT_FALSE(IsLogConfigured());
}

}  // namespace
