#pragma once
// The millisecond clock: wall-clock milliseconds kept in 32 bits. It wraps
// about every 49.7 days, so two times are compared through their signed
// 32-bit difference, which is right while they lie less than 2^31 ms apart.
#include <cstdint>

namespace talk_base {

// Wall-clock milliseconds (gettimeofday), low 32 bits.
uint32_t NowMs();
// The millisecond time taken when the library was loaded.
uint32_t StartMs();
// NowMs() + ms, wrapping.
uint32_t MsAfter(int32_t ms);
// later - earlier as a signed 32-bit number.
int32_t MsBetween(uint32_t later, uint32_t earlier);
// True when `later` lies strictly after `earlier`.
bool IsLaterMs(uint32_t earlier, uint32_t later);
// True when `later` lies after `earlier` or equals it.
bool IsLaterOrEqualMs(uint32_t earlier, uint32_t later);
// True when `middle` lies in [earlier, later]; a range with earlier > later
// wraps through 0.
bool IsBetweenMs(uint32_t earlier, uint32_t middle, uint32_t later);

}  // namespace talk_base
