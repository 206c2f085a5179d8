// A waiter re-checks the host's shutdown flag every 10 ms. That step must be
// measured on a monotonic clock: here the wall clock of this process reads an
// hour ahead, which would stretch a wall-clock deadline to an hour.
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/ScriptError.h"

#include "support/fake_browser_host.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <chrono>
#include <future>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {
std::atomic<bool> wallClockAhead{false};
const time_t kAhead = 3600;
}  // namespace

// These replace the C library's clocks for the whole test program.
extern "C" int clock_gettime(clockid_t clock, struct timespec* ts) {
    const int rc = static_cast<int>(syscall(SYS_clock_gettime, clock, ts));
    if (rc == 0 && wallClockAhead && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        ts->tv_sec += kAhead;
    }
    return rc;
}

extern "C" int gettimeofday(struct timeval* tv, void* tz) {
    const int rc = static_cast<int>(syscall(SYS_gettimeofday, tv, tz));
    if (rc == 0 && wallClockAhead) tv->tv_sec += kAhead;
    return rc;
}

namespace {

TEST(WaitedCallClock, WallClockAheadDoesNotStretchTheShutdownCheck) {
    auto host = boost::make_shared<testsupport::FakeBrowserHost>();
    host->setQueueMode(testsupport::FakeBrowserHost::QueueMode::drop);  // never runs

    wallClockAhead = true;
    struct timespec seen, real;
    clock_gettime(CLOCK_REALTIME, &seen);
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &real);
    ASSERT_GE(seen.tv_sec - real.tv_sec, kAhead - 5) << "the clock replacement is not in effect";

    auto waiter = std::async(std::launch::async, [&] {
        try {
            host->runOnMainThread([] { return 1; });
        } catch (const FB::script_error& e) {
            return std::string(e.what());
        }
        return std::string("returned");
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return host->droppedCallCount() == 1; }));
    host->shutDownHost();
    const bool gaveUp = waiter.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    wallClockAhead = false;
    ASSERT_TRUE(gaveUp) << "the waiter's step followed the wall clock";
    EXPECT_EQ("Shutting down", waiter.get());
}

}  // namespace
