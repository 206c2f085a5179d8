// Every crash runs in a forked child: the handler ends the process it runs in.
#include "common/CrashHandler.h"

#include "syslog_receiver.h"
#include "support/process_holdings.h"
#include "support/temp_dir.h"
#include "talk/base/logging.h"
#include "talk/base/logoptions.h"
#include "talk/base/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// What runChild learned about the child. When ended is false the child was killed at the deadline,
// so signal reports that kill.
struct ChildEnd {
    bool ended = false;     // within the time allowed
    int signal = 0;         // the signal that ended it, 0 when it exited
    // Stays -1 when the child was ended by a signal.
    int exitCode = -1;      // its exit status, when it exited
    double seconds = 0;     // from fork to its end
    std::vector<std::string> syslog;  // message bodies, in arrival order
};

// Runs `body` in a child process and waits up to `timeoutMs` for it to end,
// collecting what reaches the test's system log meanwhile.
ChildEnd runChild(testsupport::SyslogReceiver& syslog, const std::function<void()>& body, int timeoutMs = 10000) {
    // Timing starts before fork so seconds covers the child's whole life.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // The child runs body. _exit ends it without running the atexit handlers or stdio flushing it
    // inherited from the test process.
    if (pid == 0) {
        body();
        _exit(0);  // it survived
    }
    ChildEnd end;
    // A pidfd becomes readable once the child ends, so poll can wait for the end with a timeout
    // and still drain the system log between waits.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Messages are drained every round so none pile up while waiting.
        for (const std::string& m : syslog.drain()) end.syslog.push_back(testsupport::SyslogReceiver::body(m));
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              deadline - std::chrono::steady_clock::now()).count());
        pollfd ready = {pidfd, POLLIN, 0};
        // Each wait lasts at most 20 ms, and zero once the deadline has passed: with 35 ms left it
        // waits 20, with -3 it waits 0. A result of 1 means the child ended.
        if (poll(&ready, 1, std::min(left, 20) < 0 ? 0 : std::min(left, 20)) == 1) {
            end.ended = true;
            break;
        }
    }
    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child still running at the deadline is killed, so waitpid below cannot block. ended stays
    // false for the test to report.
    if (!end.ended) kill(pid, SIGKILL);
    int status = 0;
    // The child is reaped in both cases. The drain after it collects messages sent just before the
    // end.
    waitpid(pid, &status, 0);
    close(pidfd);
    for (const std::string& m : syslog.drain()) end.syslog.push_back(testsupport::SyslogReceiver::body(m));
    // For a reaped child only one of the two macros holds, so the other field keeps its default.
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    return end;
}

// The volatile pointer makes the compiler perform the write through address 16. The tests expect
// that write to raise SIGSEGV.
void faultOnPurpose() {
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// Counts overlapping matches too, because each search restarts one byte after the last match:
// "aaa" holds "aa" twice.
size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class CrashHandler : public ::testing::Test {
protected:
    testsupport::SyslogReceiver syslog;
    testsupport::TempDir dir;
    // Built from dir, so dir must stay declared before it, since members initialise in declaration
    // order.
    std::string logFile = dir.file("plugin.log");

    // What the child does before it crashes: log to a file as the plug-in does.
    void configureLogging() { talk_base::ApplyLogOptions("info file none debug thread", logFile.c_str()); }
};

// The handler must send a header and the backtrace frames to the system log. It must write the
// same lines to the log file after the last line logged before the fault, and then let SIGSEGV end
// the process.
TEST_F(CrashHandler, FaultLeavesBacktraceInSystemLogAndLogFileThenEndsBySignal) {
    const ChildEnd end = runChild(syslog, [&] {
        configureLogging();
        qmkhelpers::installCrashHandlers();
        LOG(LS_INFO) << "last words";
        faultOnPurpose();
    });
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(SIGSEGV, end.signal);
    ASSERT_GE(end.syslog.size(), 2u);
    EXPECT_EQ("Quillmark Error: signal 11\n", end.syslog[0]);
    EXPECT_LE(end.syslog.size(), 11u) << "at most ten frames";
    for (size_t i = 1; i < end.syslog.size(); ++i) {
        EXPECT_EQ('\n', end.syslog[i].back());
        // "object(+0xoffset) [0xaddress]"
        EXPECT_NE(std::string::npos, end.syslog[i].find("(+0x")) << end.syslog[i];
    }

    const std::string log = testsupport::readFile(logFile);
    const size_t lastWords = log.find("last words\n");
    const size_t signalLine = log.find("): Error: signal 11\n");
    ASSERT_NE(std::string::npos, lastWords) << log;
    ASSERT_NE(std::string::npos, signalLine) << log;
    EXPECT_LT(lastWords, signalLine);
    // Searching backwards from the signal line finds the ERROR prefix of that same entry, which
    // names the handler's source file.
    EXPECT_NE(std::string::npos, log.rfind("ERROR(CrashHandler.cpp:", signalLine));
    // Each frame the system log got is also a line of the log file.
    for (size_t i = 1; i < end.syslog.size(); ++i) EXPECT_NE(std::string::npos, log.find(end.syslog[i])) << end.syslog[i];
}

TEST_F(CrashHandler, EveryCrashSignalIsReportedAndKeepsItsDefaultAction) {
    // For each signal, the handler must report it and then the default action must still end the
    // child with that same signal.
    for (int sig : {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS}) {
        const ChildEnd end = runChild(syslog, [&] {
            qmkhelpers::installCrashHandlers();
            kill(getpid(), sig);
        });
        ASSERT_TRUE(end.ended) << sig;
        EXPECT_EQ(sig, end.signal);
        ASSERT_FALSE(end.syslog.empty()) << sig;
        EXPECT_EQ("Quillmark Error: signal " + std::to_string(sig) + "\n", end.syslog[0]);
    }
}

// A sink that parks the thread that writes to it, holding the log mutex.
class ParkingSink : public talk_base::StreamInterface {
public:
    std::mutex mutex;
    std::condition_variable changed;
    bool parked = false;

    talk_base::StreamPhase CurrentState() override { return talk_base::PHASE_OPEN; }
    talk_base::IoResult ReadBytes(void*, size_t, size_t*, int*) override { return talk_base::IO_END; }
    talk_base::IoResult WriteBytes(const void*, size_t length, size_t* written, int*) override {
        std::unique_lock<std::mutex> lock(mutex);
        parked = true;
        changed.notify_all();
        // The predicate is always false, so the writing thread waits for good while it holds the
        // sink mutex and the log mutex above it.
        changed.wait(lock, [] { return false; });
        if (written) *written = length;
        return talk_base::IO_OK;
    }
    void CloseStream() override {}
};

// A thread parks inside the sink while logging. The main thread waits until parked is set and then
// faults. The handler must not wait for the log lock: it still reports to the system log, ends
// within two seconds, and writes no signal line to the file.
TEST_F(CrashHandler, CrashWhileAnotherThreadHoldsTheLogLockStillEndsTheProcess) {
    const ChildEnd end = runChild(syslog, [&] {
        configureLogging();
        qmkhelpers::installCrashHandlers();
        auto* sink = new ParkingSink;
        talk_base::LogEntry::AddSink(sink, talk_base::LS_INFO);
        // Detached, since this thread never returns from its log call.
        std::thread([] { LOG(LS_INFO) << "stuck"; }).detach();
        {
            std::unique_lock<std::mutex> lock(sink->mutex);
            sink->changed.wait(lock, [&] { return sink->parked; });
        }
        faultOnPurpose();
    });
    ASSERT_TRUE(end.ended) << "the handler waited for the log lock";
    EXPECT_EQ(SIGSEGV, end.signal);
    EXPECT_LT(end.seconds, 2.0);
    ASSERT_FALSE(end.syslog.empty());
    EXPECT_EQ("Quillmark Error: signal 11\n", end.syslog[0]);
    EXPECT_EQ(std::string::npos, testsupport::readFile(logFile).find("Error: signal")) << "skipped, not waited for";
}

// Both threads spin until ready reaches 2, so they fault at almost the same moment. Exactly one
// header must reach the system log and exactly one must reach the log file.
TEST_F(CrashHandler, TwoThreadsCrashingAtOnceGiveOneReport) {
    const ChildEnd end = runChild(syslog, [&] {
        configureLogging();
        qmkhelpers::installCrashHandlers();
        std::atomic<int> ready{0};
        std::thread other([&] {
            ++ready;
            while (ready.load() < 2) {
            }
            faultOnPurpose();
        });
        ++ready;
        while (ready.load() < 2) {
        }
        faultOnPurpose();
        other.join();
    });
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(SIGSEGV, end.signal);
    size_t headers = 0;
    for (const std::string& message : end.syslog) headers += message == "Quillmark Error: signal 11\n";
    EXPECT_EQ(1u, headers);
    EXPECT_EQ(1u, count(testsupport::readFile(logFile), "Error: signal 11"));
}

void previousTrapHandler(int) {}

// A SIGTRAP handler set before the first install must return after uninstall, even though install
// ran twice. So the second install must not record the crash handler as the action to restore.
// Exit code 2 or 3 tells which check failed, and 0 means both passed.
TEST_F(CrashHandler, InstallingAgainKeepsTheFirstReplacedActionsForTheTeardown) {
    const ChildEnd end = runChild(syslog, [] {
        struct sigaction previous = {};
        previous.sa_handler = previousTrapHandler;
        sigaction(SIGTRAP, &previous, nullptr);
        qmkhelpers::installCrashHandlers();
        qmkhelpers::installCrashHandlers();
        struct sigaction now = {};
        sigaction(SIGTRAP, nullptr, &now);
        if (now.sa_handler != qmkhelpers::crashSignalHandler) _exit(2);
        qmkhelpers::uninstallCrashHandlers();
        sigaction(SIGTRAP, nullptr, &now);
        _exit(now.sa_handler == previousTrapHandler ? 0 : 3);
    });
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(0, end.signal);
    EXPECT_EQ(0, end.exitCode);
    EXPECT_TRUE(end.syslog.empty());
}

// The handlers' system log socket lives as long as they are installed: a
// library installed and taken down at every load keeps no descriptor.
TEST_F(CrashHandler, TakingTheHandlersDownClosesTheirSystemLogSocket) {
    // Each round must open one descriptor on install and close it on uninstall. Three rounds show
    // that nothing accumulates.
    const ChildEnd end = runChild(syslog, [] {
        const size_t before = testsupport::OpenDescriptors();
        for (int round = 0; round < 3; ++round) {
            qmkhelpers::installCrashHandlers();
            if (testsupport::OpenDescriptors() != before + 1) _exit(2);
            qmkhelpers::uninstallCrashHandlers();
            if (testsupport::OpenDescriptors() != before) _exit(3);
        }
        _exit(0);
    });
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(0, end.exitCode) << "2: no socket while installed, 3: still open after the teardown";
}

}  // namespace
