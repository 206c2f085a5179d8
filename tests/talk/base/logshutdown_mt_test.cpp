// The log file writer must not outlive the code that runs it: at process exit
// and when the library that holds it is unloaded, the buffered lines reach
// the file, "LoggerThread" is gone, and nothing crashes. A library that is
// loaded and unloaded again and again leaves nothing behind.
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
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
#include <chrono>
#include <vector>
#include <set>
#include <string>

#include "log_line.h"
#include "process_probe.h"
#include "support/process_holdings.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "talk/base/thread.h"

extern char** environ;

namespace {

using testsupport::readFile;

// The kernel lists a joined thread for a moment while it finishes exiting:
// microseconds, a few milliseconds on a loaded machine. A thread that an
// unload leaves running stays longer than this and fails the tests.
const std::chrono::milliseconds kJoinedThreadLeaves(100);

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
// futex or a sleep), and one waits on a futex (as a join does) or writes:
// when "LoggerThread" had not yet taken up the burst as it was told to
// quit, the exiting thread writes the ring itself.
bool BlockedWaiting(pid_t pid) {
    bool all_blocked = true, one_waits = false;
    for (const std::string& tid : testsupport::TaskIds(pid)) {
        const long call = testsupport::BlockedInCall(pid, tid);
        one_waits = one_waits || call == SYS_futex || call == SYS_write;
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
// futex, as a join does, or writing the rest). "LoggerThread" is stuck in a write all that time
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
    if (!testsupport::waitUntil([&] { return testsupport::ThreadCount() == threads_with_logger - 1; },
                                kJoinedThreadLeaves))
        return THREAD_LEFT;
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

// What a process holds that a library could leave behind.
struct Holdings {
    size_t threads = 0;
    size_t descriptors = 0;
    size_t free_keys = 0;  // thread-specific keys that can still be made
    size_t heap_bytes = 0;
};

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __lsan_do_recoverable_leak_check();
#elif defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes allocated and not freed. (Under AddressSanitizer this count also
// grows with the sanitizer's own records of each library it loads; there
// its leak check looks for what an unloaded library left instead.)
size_t HeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return 0;
#elif defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

Holdings Now() {
    Holdings now;
    now.threads = testsupport::ThreadCount();
    now.descriptors = testsupport::OpenDescriptors();
    now.free_keys = testsupport::FreeThreadKeys();
    now.heap_bytes = HeapBytes();
    return now;
}

// Loads the library, has it configure logging and log from a thread of its
// own, and unloads it: 2,000 times in one process. Afterwards the process
// has as many threads, descriptors and free thread-specific keys as before,
// and its heap has not grown by anything like a few bytes per round. (A
// library that keeps one key per load leaves none after 1,024 rounds.)
TEST(LogShutdown, LoadingAndUnloadingTwoThousandTimesLeavesNothingBehind) {
    testsupport::TempDir dir;
    const std::string path = dir.file("log");
    auto round = [&]() -> bool {
        void* library = dlopen(LOG_UNLOAD_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        if (!library) return false;
        auto burst = reinterpret_cast<void (*)(const char*, int, int)>(dlsym(library, "LogBurstIntoFile"));
        if (burst) burst(path.c_str(), 1, 3);
        return burst && dlclose(library) == 0;
    };
    // The loader, the C library and a sanitizer make their one-time
    // allocations (and threads) in the first rounds.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(round());
    const Holdings before = Now();
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(round()) << "round " << i;
    // The last round's logger thread is joined, but the kernel may list it
    // for a moment longer.
    testsupport::waitUntil([&] { return testsupport::ThreadCount() <= before.threads; }, kJoinedThreadLeaves);
    const Holdings after = Now();
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.free_keys, before.free_keys);
    EXPECT_LT(after.heap_bytes, before.heap_bytes + 2000 * 8) << "grew by " << after.heap_bytes - before.heap_bytes;
#if defined(__SANITIZE_ADDRESS__)
    // Whatever only the unmapped library pointed to is unreachable now.
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
    std::set<std::string> texts;
    EXPECT_TRUE(BurstLines(readFile(path), &texts));
    EXPECT_EQ(texts, ExpectedBurst(1, 3));
}

// Loaded when the process has no thread-specific key left, the library
// cannot make the key of its thread registry: it must not use some other
// key in its place (every key's value stays as its owner set it), and it
// still logs.
TEST(LogShutdown, WithNoKeyLeftTheLibraryLogsAndTouchesNoOtherKey) {
    // This program's own copy of the runtime holds a key as well.
    talk_base::Thread* const ours = talk_base::Thread::Current();
    ASSERT_NE(ours, nullptr);
    std::vector<pthread_key_t> keys;
    pthread_key_t key;
    while (pthread_key_create(&key, nullptr) == 0) {
        pthread_setspecific(key, reinterpret_cast<void*>(keys.size() + 1));
        keys.push_back(key);
    }
    testsupport::TempDir dir;
    const std::string path = dir.file("log");
    void* library = dlopen(LOG_UNLOAD_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto burst = reinterpret_cast<void (*)(const char*, int, int)>(dlsym(library, "LogBurstIntoFile"));
    ASSERT_NE(burst, nullptr);
    burst(path.c_str(), 2, 3);
    EXPECT_EQ(dlclose(library), 0);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(pthread_getspecific(keys[i]), reinterpret_cast<void*>(i + 1)) << "key " << keys[i];
        pthread_key_delete(keys[i]);
    }
    EXPECT_EQ(talk_base::Thread::Current(), ours);
    std::set<std::string> texts;
    EXPECT_TRUE(BurstLines(readFile(path), &texts));
    EXPECT_EQ(texts, ExpectedBurst(2, 3));
}

}  // namespace
