// The time stamp of a log line takes its second and its milliseconds from one
// reading of the clock. This program replaces the wall clock with one that
// moves on by a millisecond at every reading, starting a millisecond before
// a full second: any two readings would then disagree on the second.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "string_sink.h"
#include "talk/base/logging.h"

namespace {

std::atomic<bool> g_fake{false};
std::atomic<int64_t> g_next_us{0};  // the fake clock's next reading

int64_t FakeReading() { return g_next_us.fetch_add(1000); }

}  // namespace

extern "C" int gettimeofday(struct timeval* tv, void* tz) {
    if (!g_fake) return static_cast<int>(syscall(SYS_gettimeofday, tv, tz));
    const int64_t us = FakeReading();
    tv->tv_sec = static_cast<time_t>(us / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(us % 1000000);
    return 0;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec* ts) {
    if (!g_fake || (clock != CLOCK_REALTIME && clock != CLOCK_REALTIME_COARSE))
        return static_cast<int>(syscall(SYS_clock_gettime, clock, ts));
    const int64_t us = FakeReading();
    ts->tv_sec = static_cast<time_t>(us / 1000000);
    ts->tv_nsec = static_cast<long>(us % 1000000) * 1000;
    return 0;
}

extern "C" time_t time(time_t* out) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (out) *out = now.tv_sec;
    return now.tv_sec;
}

namespace {

using namespace talk_base;

TEST(LogClock, SecondAndMillisecondsComeFromOneReading) {
    setenv("TZ", "EST5", 1);
    tzset();
    StringSink* sink = new StringSink;
    LogEntry::ReplaceSinks(sink, LS_INFO);
    LogEntry::SetTimeStamps(true);
    LogEntry::SetThreadIds(false);

    g_fake = true;
    timeval probe;
    gettimeofday(&probe, nullptr);
    // 1800000000 is Fri Jan 15 03:00:00 2027 in EST5; the line's first
    // reading is its last millisecond.
    g_next_us = 1800000000LL * 1000000 + 999 * 1000;
    LOG_AT("clock.cc", 1, LS_INFO) << "tick";
    g_fake = false;
    ASSERT_EQ(probe.tv_usec % 1000, 0) << "the clock replacement is not in effect";
    const std::string text = sink->text();
    LogEntry::ReplaceSinks(nullptr, LS_NONE);

    // Whichever reading the line took, its second and milliseconds agree:
    // the second ending in 999 ms, or the next second in its first few ms.
    const std::string stamp = text.substr(0, text.find("] ") + 2);
    const bool same_second = stamp == "[Fri Jan 15 03:00:00 2027:999] ";
    const bool next_second = stamp.rfind("[Fri Jan 15 03:00:01 2027:00", 0) == 0;
    EXPECT_TRUE(same_second || next_second) << text;
}

}  // namespace
