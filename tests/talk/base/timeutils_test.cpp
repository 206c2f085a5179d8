// The 32-bit millisecond clock: wrap-aware comparisons and the load-time start.
#include "talk/base/timeutils.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdint>

using namespace talk_base;

namespace {
const uint32_t kBeforeWrap = 0xfffffff0u;  // 2^32 - 16
}

TEST(MillisecondClock, ComparisonsAcrossTheWrap) {
    EXPECT_FALSE(IsLaterMs(100, 100));
    EXPECT_TRUE(IsLaterOrEqualMs(100, 100));
    EXPECT_TRUE(IsLaterMs(100, 101));
    EXPECT_FALSE(IsLaterMs(101, 100));

    // 16 comes 32 ms after 2^32 - 16, because adding 32 wraps the counter round to 16.
    EXPECT_TRUE(IsLaterMs(kBeforeWrap, 16));
    EXPECT_FALSE(IsLaterMs(16, kBeforeWrap));
    // MsBetween gives the first argument minus the second as a signed difference: 16 - (2^32 - 16)
    // modulo 2^32 is 32.
    EXPECT_EQ(32, MsBetween(16, kBeforeWrap));
    EXPECT_EQ(-32, MsBetween(kBeforeWrap, 16));

    // Exactly 2^31 apart: neither counts as later.
    EXPECT_FALSE(IsLaterMs(0, 0x80000000u));
    EXPECT_FALSE(IsLaterOrEqualMs(0, 0x80000000u));
}

TEST(MillisecondClock, IsBetweenHandlesAWrappingRange) {
    // Each case asks whether middle lies within the range from earlier to later.
    struct Case {
        uint32_t earlier, middle, later;
        bool expected;
    } cases[] = {
        {kBeforeWrap, 5, 16, true},
        {kBeforeWrap, 0xffffffffu, 16, true},
        {kBeforeWrap, 32, 16, false},
        {10, 10, 10, true},
        {10, 11, 20, true},
        {10, 21, 20, false},
        {10, 9, 20, false},
    };
    // The range is inclusive at both ends ({10, 10, 10} holds); the wrapped range from 2^32 - 16
    // to 16 contains 0xffffffff and 5 but not 32.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, IsBetweenMs(c.earlier, c.middle, c.later))
            << c.earlier << " " << c.middle << " " << c.later;
}

TEST(MillisecondClock, NowFollowsTheWallClockInThirtyTwoBits) {
    timeval before;
    gettimeofday(&before, nullptr);
    const uint32_t now = NowMs();
    // Full milliseconds since the epoch, truncated to 32 bits; NowMs is read after gettimeofday,
    // so it must be equal or later and less than a second ahead.
    const uint64_t fullMs = uint64_t(before.tv_sec) * 1000 + before.tv_usec / 1000;
    const uint32_t expected = static_cast<uint32_t>(fullMs);
    EXPECT_TRUE(IsLaterOrEqualMs(expected, now));
    EXPECT_LT(MsBetween(now, expected), 1000);
}

TEST(MillisecondClock, MsAfterMovesEitherWay) {
    const uint32_t now = NowMs();
    // A negative offset gives a time before now and a positive one a time after it.
    const uint32_t before = MsAfter(-5000);
    const uint32_t after = MsAfter(5000);
    EXPECT_TRUE(IsLaterMs(before, now));
    EXPECT_TRUE(IsLaterMs(now, after));
    // before minus now should be about -5000, allowing up to a second for scheduling delays.
    EXPECT_NEAR(-5000, MsBetween(before, now), 1000);
}

TEST(MillisecondClock, StartIsFixedAtLoad) {
    const uint32_t first = StartMs();
    // StartMs returns the same value on every call.
    EXPECT_EQ(first, StartMs());
    // The start was taken before this test began.
    EXPECT_TRUE(IsLaterOrEqualMs(first, NowMs()));
}
