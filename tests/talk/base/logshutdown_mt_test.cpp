// The log file writer must not outlive the code that runs it: at process exit
// and when the library that holds it is unloaded, the buffered lines reach
// the file, "LoggerThread" is gone, and nothing crashes.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "log_line.h"
#include "process_probe.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

extern char** environ;

namespace {

using testsupport::readFile;

// Reads `fd` until its end, or until what was read ends with `until` when
// that is not empty; gives up after a minute without data.
std::string ReadToEnd(int fd, const std::string& until) {
    std::string text;
    char buffer[4096];
    while (until.empty() || text.size() < until.size() ||
           text.compare(text.size() - until.size(), until.size(), until) != 0) {
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, 60 * 1000);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<size_t>(count));
    }
    return text;
}

// Every thread of process `pid` sits in a blocking system call (write,
// futex or a sleep), and at least one waits on a futex.
bool BlockedWaiting(pid_t pid) {
    bool all_blocked = true, one_waits = false;
    for (const std::string& tid : testsupport::TaskIds(pid)) {
        const long call = testsupport::BlockedInCall(pid, tid);
        one_waits = one_waits || call == SYS_futex;
        all_blocked = all_blocked && (call == SYS_futex || call == SYS_write || call == SYS_nanosleep ||
                                      call == SYS_clock_nanosleep);
    }
    return all_blocked && one_waits;
}

// The "burst thread <t> line <i>" lines of the file that parse; false when
// any line does not, or one comes twice.
bool BurstLines(const std::string& contents, std::set<std::string>* texts) {
    for (const std::string& text : testsupport::SplitLines(contents)) {
        testsupport::LogLine line;
        if (!testsupport::ParseLogLine(text, &line)) return false;
        if (!texts->insert(line.text).second) return false;
    }
    return true;
}

std::set<std::string> ExpectedBurst(int threads, int lines) {
    std::set<std::string> texts;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < lines; ++i)
            texts.insert("burst thread " + std::to_string(t) + " line " + std::to_string(i));
    return texts;
}

// The helper logs into a FIFO that holds only a page, which the test does
// not read until the helper has said it is about to end and has then either
// ended or come to wait (every thread of it blocked, one waiting on a
// futex, as a join does). "LoggerThread" is stuck in a write all that time
// with most of the lines still in its ring: only a shut-down at exit that
// waits for it gets them out.
TEST(LogShutdown, AProcessThatExitsHasWrittenEveryLine) {
    for (const char* mode : {"return", "exit-in-thread"}) {
        SCOPED_TRACE(mode);
        testsupport::TempDir dir;
        const std::string path = dir.file("log");
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        const int log_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(log_fd, 0);
        ASSERT_GT(fcntl(log_fd, F_SETPIPE_SZ, 4096), 0);
        int said[2];
        ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, said[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(LOG_EXIT_HELPER), const_cast<char*>(path.c_str()),
                        const_cast<char*>(mode), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, LOG_EXIT_HELPER, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(said[1]);
        ASSERT_EQ(spawned, 0);

        const std::string words = ReadToEnd(said[0], "ending\n");
        close(said[0]);
        EXPECT_EQ(words, "ending\n");
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return testsupport::HasEnded(child) || BlockedWaiting(child); },
            std::chrono::seconds(60)));
        const std::string contents = ReadToEnd(log_fd, "");
        close(log_fd);
        EXPECT_TRUE(testsupport::ExitsWith(child, 0));
        std::set<std::string> texts;
        EXPECT_TRUE(BurstLines(contents, &texts)) << contents;
        std::set<std::string> expected = ExpectedBurst(4, 100);
        expected.insert("last line");
        EXPECT_EQ(texts, expected);
    }
}

// Runs in a child process: opens the library, has it log, closes it, and
// reports through its exit status what it found. The child ends with _exit,
// since what an unloaded library leaves behind is no concern of this test.
enum UnloadOutcome { UNLOAD_OK, NOT_OPENED, NO_ENTRY, NO_LOGGER_THREAD, NOT_CLOSED, STILL_MAPPED, THREAD_LEFT };

int OpenLogAndClose(const std::string& path) {
    const size_t threads_before = testsupport::ThreadCount();
    void* library = dlopen(LOG_UNLOAD_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!library) return NOT_OPENED;
    auto burst = reinterpret_cast<void (*)(const char*, int, int)>(dlsym(library, "LogBurstIntoFile"));
    if (!burst) return NO_ENTRY;
    burst(path.c_str(), 4, 100);
    // (A sanitizer may have started a thread of its own by now, for good.)
    const size_t threads_with_logger = testsupport::ThreadCount();
    if (threads_with_logger <= threads_before) return NO_LOGGER_THREAD;
    if (dlclose(library) != 0) return NOT_CLOSED;
    // The library's code is gone, and no thread of it is left to run it.
    if (dlopen(LOG_UNLOAD_PLUGIN, RTLD_NOW | RTLD_NOLOAD)) return STILL_MAPPED;
    if (testsupport::ThreadCount() != threads_with_logger - 1) return THREAD_LEFT;
    return UNLOAD_OK;
}

TEST(LogShutdown, UnloadingTheLibraryWritesEveryLineAndEndsLoggerThread) {
    testsupport::TempDir dir;
    const std::string path = dir.file("log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(OpenLogAndClose(path));
    EXPECT_TRUE(testsupport::ExitsWith(child, UNLOAD_OK));
    std::set<std::string> texts;
    const std::string contents = readFile(path);
    EXPECT_TRUE(BurstLines(contents, &texts)) << contents;
    EXPECT_EQ(texts, ExpectedBurst(4, 100));
}

}  // namespace
