#pragma once
// Holds "LoggerThread" (or any message loop) inside one message until the
// test opens the gate, so that a test can fill a log ring while nothing
// drains it. The gate opens by itself when it goes, so a failed check cannot
// leave the loop stuck, and it waits until the loop has left it: the loop
// still uses the gate's mutex after it is woken.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "talk/base/messagehandler.h"
#include "talk/base/thread.h"
#include "support/wait_for.h"

namespace testsupport {

class DrainGate : public talk_base::MessageHandler {
public:
    ~DrainGate() override {
        Open();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !entered_ || left_; });
    }

    // Posts the gate to `thread` and returns once the thread is held in it.
    bool Hold(talk_base::Thread* thread) {
        thread->Enqueue(this);
        return WaitEntered();
    }
    // True once a thread is held in the gate (given it some other way).
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    void HandleMessage(talk_base::QueuedMessage* message) override {
        delete message->data;
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        left_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
    bool left_ = false;
};

}  // namespace testsupport
