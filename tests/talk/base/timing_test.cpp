// Timing: wall and steady seconds, sleeping through signals, spinning.
#include "talk/base/timing.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cmath>

TEST(Timing, WallSecondsMatchesTheSystemClock) {
    Timing timing;
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Allows half a second between the two readings of the clock.
    EXPECT_NEAR(tv.tv_sec + tv.tv_usec * 1e-6, timing.WallSeconds(), 0.5);
}

TEST(Timing, SteadySecondsNeverGoBack) {
    Timing timing;
    double last = timing.SteadySeconds();
    for (int i = 0; i < 1000; ++i) {
        const double now = timing.SteadySeconds();
        // ASSERT stops at the first step backwards rather than reporting every later one.
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Timing, SleepForReturnsTheTimeThatPassed) {
    Timing timing;
    const double slept = timing.SleepFor(0.05);
    // The return value is the elapsed time, never less than requested; the upper bound leaves room
    // for a loaded machine.
    EXPECT_GE(slept, 0.05);
    EXPECT_LT(slept, 2.0);
}

TEST(Timing, SleepForBadRequestsReturnAtOnce) {
    Timing timing;
    // Negative and NaN durations are expected to return without sleeping.
    EXPECT_LT(timing.SleepFor(-1.0), 0.05);
    EXPECT_LT(timing.SleepFor(std::nan("")), 0.05);
}

TEST(Timing, SpinForBusyWaits) {
    Timing timing;
    // A zero spin returns at once.
    EXPECT_LT(timing.SpinFor(0), 0.05);
    const double spun = timing.SpinFor(0.02);
    EXPECT_GE(spun, 0.02);
    EXPECT_LT(spun, 1.0);
}
