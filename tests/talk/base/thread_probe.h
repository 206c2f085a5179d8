#pragma once
// Tells whether another thread of this process is blocked in poll(2) right
// now, so a test can wake a wait that has really begun instead of guessing
// with a sleep.
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testsupport {

inline pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

inline bool BlockedInPoll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;
    return number == SYS_poll || number == SYS_ppoll;
}

}  // namespace testsupport
