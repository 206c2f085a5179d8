#pragma once
// Looks at processes and their threads through /proc, and waits for child
// processes with a deadline, for the tests of threads that must end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/wait_for.h"

namespace testsupport {

// The task (thread) ids of process `pid`; of this process for 0.
inline std::vector<std::string> TaskIds(pid_t pid = 0) {
    const std::string dir = pid ? "/proc/" + std::to_string(pid) + "/task" : "/proc/self/task";
    std::vector<std::string> ids;
    if (DIR* tasks = opendir(dir.c_str())) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ids.push_back(entry->d_name);
        closedir(tasks);
    }
    return ids;
}

inline size_t ThreadCount(pid_t pid = 0) { return TaskIds(pid).size(); }

// The system call that task `tid` of `pid` is blocked in; -1 when it runs.
inline long BlockedInCall(pid_t pid, const std::string& tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/syscall");
    long number = -1;
    in >> number;
    return number;
}

// True once the child has ended; it stays unreaped for ExitsWith.
inline bool HasEnded(pid_t child) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// Reaps the child, waiting up to a minute (then killing it); success when
// it exited normally with `code`.
inline testing::AssertionResult ExitsWith(pid_t child, int code) {
    int status = 0;
    if (!waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(60))) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return testing::AssertionFailure() << "the child did not end";
    }
    if (WIFSIGNALED(status)) return testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != code)
        return testing::AssertionFailure() << "exit status " << WEXITSTATUS(status) << ", not " << code;
    return testing::AssertionSuccess();
}

}  // namespace testsupport
