#include "talk/base/timeutils.h"

#include <sys/time.h>


namespace talk_base {

uint32_t NowMs() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
}

uint32_t StartMs() {
    // Taken on the first call, which the initialiser below makes while the
    // library loads; the guarded local keeps any later call race-free.
    static const uint32_t start = NowMs();
    return start;
}

uint32_t MsAfter(int32_t ms) {
    return NowMs() + static_cast<uint32_t>(ms);
}

int32_t MsBetween(uint32_t later, uint32_t earlier) {
    return static_cast<int32_t>(later - earlier);
}

bool IsLaterMs(uint32_t earlier, uint32_t later) {
    return MsBetween(later, earlier) > 0;
}

bool IsLaterOrEqualMs(uint32_t earlier, uint32_t later) {
    return MsBetween(later, earlier) >= 0;
}

bool IsBetweenMs(uint32_t earlier, uint32_t middle, uint32_t later) {
    if (earlier <= later) return earlier <= middle && middle <= later;
    return middle >= earlier || middle <= later;
}

namespace {
// Fixes the start time while the library loads.
[[maybe_unused]] const uint32_t kLoadMs = StartMs();
}  // namespace

}  // namespace talk_base
