// Logging from several threads at once: whole lines, and settings that change
// while threads log.
#include "talk/base/logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "string_sink.h"
#include "text_shape.h"

using namespace talk_base;

namespace {

const int kThreads = 6;
const int kLinesPerThread = 150;

class LoggingThreads : public ::testing::Test {
protected:
    void TearDown() override {
        LogEntry::ReplaceSinks(nullptr, LS_NONE);
        LogEntry::SetStderrLevel(LS_NONE);
        LogEntry::SetTimeStamps(true);
        LogEntry::SetThreadIds(false);
    }
};

void LogLines(int worker) {
    for (int i = 0; i < kLinesPerThread; ++i)
        LOG_AT("worker.cc", 7, LS_INFO) << "worker " << worker << " line " << i << " payload "
                                        << std::string(40, 'a' + worker);
}

}  // namespace

// The sink takes 5 bytes per write, so each line reaches it in many pieces;
// the log mutex is held for the whole line, so no piece of another line
// comes between them.
TEST_F(LoggingThreads, LinesAreNotTorn) {
    StringSink* sink = new StringSink(5);
    LogEntry::SetTimeStamps(true);
    LogEntry::SetThreadIds(true);
    LogEntry::AddSink(sink, LS_INFO);

    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; ++w) threads.emplace_back(LogLines, w);
    for (std::thread& t : threads) t.join();

    const std::string stamp = TimeStampShape();
    std::istringstream lines(sink->text());
    std::set<std::pair<int, int>> seen;
    std::string text;
    while (std::getline(lines, text)) {
        ASSERT_TRUE(MatchesShape(text.substr(0, stamp.size()), stamp)) << text;
        const size_t tidEnd = text.find("] ", stamp.size());
        ASSERT_NE(std::string::npos, tidEnd) << text;
        ASSERT_EQ('[', text[stamp.size()]) << text;
        const std::string tid = text.substr(stamp.size() + 1, tidEnd - stamp.size() - 1);
        ASSERT_EQ(std::string::npos, tid.find_first_not_of("0123456789abcdef")) << text;
        int worker = -1, index = -1;
        char payload[64] = "";
        ASSERT_EQ(3, std::sscanf(text.c_str() + tidEnd + 2,
                                 "INFO(worker.cc:7): worker %d line %d payload %63s", &worker,
                                 &index, payload))
            << text;
        EXPECT_EQ(std::string(40, 'a' + worker), payload) << text;
        EXPECT_TRUE(seen.insert({worker, index}).second) << text;
    }
    EXPECT_EQ(size_t(kThreads * kLinesPerThread), seen.size());
}

// Thresholds, flags and sinks change while other threads log; under
// ThreadSanitizer any unguarded shared state shows up here.
TEST_F(LoggingThreads, SettingsMayChangeWhileThreadsLog) {
    StringSink* steady = new StringSink;
    LogEntry::AddSink(steady, LS_INFO);

    std::atomic<bool> stop{false};
    std::thread changer([&] {
        StringSink passing;
        for (int i = 0; !stop.load(); ++i) {
            LogEntry::SetTimeStamps(i % 2 == 0);
            LogEntry::SetThreadIds(i % 3 == 0);
            LogEntry::AddSink(&passing, LS_VERBOSE);
            LogEntry::RemoveSink(&passing);
            LogEntry::UpdateMinLevel();
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; ++w) threads.emplace_back(LogLines, w);
    for (std::thread& t : threads) t.join();
    stop = true;
    changer.join();

    const std::string text = steady->text();
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(size_t(kThreads * kLinesPerThread), lines);
    EXPECT_EQ(LS_INFO, LogEntry::minLevel.load());
}
