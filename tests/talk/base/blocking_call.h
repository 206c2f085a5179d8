#pragma once
// Runs one blocking call on a thread of its own and lets the test see when
// that thread is really blocked in poll(2), so that it wakes a wait that has
// begun instead of guessing with a sleep.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/wait_for.h"

namespace testsupport {

inline pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

inline bool BlockedInPoll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;
    return number == SYS_poll || number == SYS_ppoll;
}

class BlockingCall {
public:
    // unblock ends the call when a failed check left it running, so that the
    // join cannot hang the test.
    BlockingCall(std::function<void()> call, std::function<void()> unblock)
        : unblock_(std::move(unblock)), thread_([this, call = std::move(call)] {
              tid_ = CurrentTid();
              call();
              done_ = true;
          }) {}
    ~BlockingCall() {
        if (!done_) unblock_();
        thread_.join();
    }
    BlockingCall(const BlockingCall&) = delete;
    BlockingCall& operator=(const BlockingCall&) = delete;

    bool InPoll() const { return tid_ != 0 && BlockedInPoll(tid_); }
    bool WaitInPoll() const { return waitUntil([this] { return InPoll(); }); }
    bool WaitDone() const { return waitUntil([this] { return done_.load(); }); }
    pthread_t Handle() { return thread_.native_handle(); }

private:
    std::function<void()> unblock_;
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace testsupport
