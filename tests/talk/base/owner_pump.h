#pragma once
// Delivers the calling thread's messages (it must have a current Thread)
// until a condition holds, for at most ten seconds. Returns as soon as it
// holds: each message is handled the moment it arrives.
#include <chrono>

#include "talk/base/thread.h"

namespace testsupport {

template <class Pred>
bool DeliverUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    talk_base::Thread* owner = talk_base::Thread::Current();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return done();
        talk_base::QueuedMessage message;
        if (owner->Get(&message, static_cast<int32_t>(left.count()))) owner->Deliver(&message);
    }
    return true;
}

// Handles whatever is queued for the calling thread right now.
inline void DeliverPending() {
    talk_base::Thread* owner = talk_base::Thread::Current();
    talk_base::QueuedMessage message;
    while (owner->Get(&message, 0)) owner->Deliver(&message);
}

}  // namespace testsupport
