#pragma once
// Polls a condition until it holds or a bounded time passes. For waiting on
// an effect another thread produces where no event can be hooked; never a
// fixed sleep.
#include <chrono>
#include <thread>

namespace testsupport {

template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
