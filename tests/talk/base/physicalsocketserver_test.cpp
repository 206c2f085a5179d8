// The physical socket server's wait on one thread: wake-ups given before the
// wait, polling, the process-io switch, dispatcher order, failed waits,
// POSIX signals delivered as handler calls, and the close-on-exec pipe.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "talk/base/physicalsocketserver.h"
#include "talk/base/posixsignal.h"
#include "tests/talk/base/log_capture.h"
#include "tests/talk/base/pipe_dispatcher.h"

namespace {

using testsupport::PipeDispatcher;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Lists this process's open descriptors from /proc/self/fd, skipping "." and "..", and drops the
// descriptor the listing itself holds open.
std::set<int> OpenDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') fds.insert(atoi(e->d_name));
    }
    fds.erase(dirfd(dir));
    closedir(dir);
    return fds;
}

TEST(PhysicalSocketServer, WakeUpBeforeTheWaitEndsItOnceAndIsConsumed) {
    talk_base::PhysicalSocketServer server;
    server.Interrupt();
    server.Interrupt();  // one byte is pending already: nothing more is written
    auto start = Clock::now();
    // A single wait takes the pending wake-up.
    EXPECT_TRUE(server.WaitForEvents(10000, true));
    EXPECT_LT(MsSince(start), 5000);

    // The pipe is empty now: the next wait runs out its time.
    start = Clock::now();
    // A wait that simply runs out its time still returns true.
    EXPECT_TRUE(server.WaitForEvents(60, true));
    EXPECT_GE(MsSince(start), 59);
}

TEST(PhysicalSocketServer, ZeroWaitPollsOnceAndServesReadyDispatchers) {
    talk_base::PhysicalSocketServer server;
    PipeDispatcher ready;
    server.AddDispatcher(&ready);
    // No data is written yet, so a zero wait returns at once without serving the dispatcher.
    EXPECT_TRUE(server.WaitForEvents(0, true));
    EXPECT_EQ(0, ready.calls);

    ready.Fill();
    EXPECT_TRUE(server.WaitForEvents(0, false));  // process io off: only the wake-up counts
    EXPECT_EQ(0, ready.calls);
    // The byte left unread by the wait above is served now.
    EXPECT_TRUE(server.WaitForEvents(0, true));
    EXPECT_EQ(1, ready.calls);
    EXPECT_EQ(talk_base::EVENT_READ, ready.last_flags);
    server.RemoveDispatcher(&ready);
}

TEST(PhysicalSocketServer, AnAlwaysReadyDispatcherDoesNotHoldALimitedWait) {
    talk_base::PhysicalSocketServer server;
    struct Stuck : PipeDispatcher {
        // Because the pipe stays readable, every select returns at once. The test only checks that
        // a 50 ms wait still returns within 5,000 ms.
        void BeforeEvents(uint32_t) override {}  // never drains: always readable
    } stuck;
    stuck.Fill();
    server.AddDispatcher(&stuck);
    const auto start = Clock::now();
    EXPECT_TRUE(server.WaitForEvents(50, true));
    EXPECT_LT(MsSince(start), 5000);
    EXPECT_GE(stuck.calls, 1);
    server.RemoveDispatcher(&stuck);
}

// The order is c, a, b. Adding c a second time keeps one entry, and a is removed, so with all
// three ready only c and then b are served.
TEST(PhysicalSocketServer, DispatchersAreServedOnceEachInRegistrationOrder) {
    talk_base::PhysicalSocketServer server;
    PipeDispatcher a, b, c;
    std::vector<char> order;
    a.on_event = [&] { order.push_back('a'); };
    b.on_event = [&] { order.push_back('b'); };
    c.on_event = [&] { order.push_back('c'); };
    server.AddDispatcher(&c);
    server.AddDispatcher(&a);
    server.AddDispatcher(&b);
    server.AddDispatcher(&c);  // already registered: stays where it is, once
    server.RemoveDispatcher(&a);
    server.RemoveDispatcher(&a);  // not registered: no change
    a.Fill();
    b.Fill();
    c.Fill();
    EXPECT_TRUE(server.WaitForEvents(0, true));
    EXPECT_EQ((std::vector<char>{'c', 'b'}), order);
    server.RemoveDispatcher(&b);
    server.RemoveDispatcher(&c);
}

TEST(PhysicalSocketServer, AHandlerMayRemoveItselfAndAddOthersDuringAPass) {
    talk_base::PhysicalSocketServer server;
    PipeDispatcher first, added;
    // The handler changes the list during the pass. `added` is not served in that pass, although
    // its pipe already holds data, but it is served in the next one.
    first.on_event = [&] {
        server.RemoveDispatcher(&first);
        server.AddDispatcher(&added);
    };
    server.AddDispatcher(&first);
    first.Fill();
    added.Fill();
    EXPECT_TRUE(server.WaitForEvents(0, true));
    EXPECT_EQ(1, first.calls);
    EXPECT_TRUE(server.WaitForEvents(0, true));
    EXPECT_EQ(1, first.calls);
    EXPECT_EQ(1, added.calls);
    server.RemoveDispatcher(&added);
}

TEST(PhysicalSocketServer, AWaitOnADescriptorThatIsNotOpenFails) {
    talk_base::PhysicalSocketServer server;
    PipeDispatcher broken;
    close(broken.read_fd);
    // With the real read end closed, the dispatcher now names a descriptor that does not exist.
    broken.read_fd = 1999;  // not open
    server.AddDispatcher(&broken);
    testsupport::LogCapture log(talk_base::LS_ERROR);
    // The failure is logged as a select error with its errno in hex.
    EXPECT_FALSE(server.WaitForEvents(1000, true));
    EXPECT_NE(std::string::npos,
              log.text().find("ERROR(physicalsocketserver:1295): select : [0x00000009] "))
        << log.text();
    // An unlimited wait fails the same way instead of hanging.
    EXPECT_FALSE(server.WaitForEvents(-1, true));
    server.RemoveDispatcher(&broken);
    // The field is reset so that the destructor, which closes any non-negative read_fd, leaves
    // descriptor 1999 alone.
    broken.read_fd = -1;
    // A negative time other than "without limit" fails too, rather than
    // waiting for ever.
    EXPECT_FALSE(server.WaitForEvents(-5, true));
}

TEST(PhysicalSocketServer, WakeUpPipeIsCloseOnExec) {
    const std::set<int> before = OpenDescriptors();
    talk_base::PhysicalSocketServer server;
    std::vector<int> made;
    for (int fd : OpenDescriptors())
        if (!before.count(fd)) made.push_back(fd);
    // Building the server opens exactly two descriptors, the two ends of its wake-up pipe.
    ASSERT_EQ(2u, made.size());
    for (int fd : made) EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;

    auto& pipe = talk_base::PosixSignalPipe::Instance();
    ASSERT_GE(pipe.read_fd.load(), 0);
    EXPECT_TRUE(fcntl(pipe.read_fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(pipe.write_fd, F_GETFD) & FD_CLOEXEC);
    // The ends must be non-blocking: NumbersOutsideTheTableAreIgnored relies on a read of the
    // empty pipe returning -1 rather than blocking.
    EXPECT_TRUE(fcntl(pipe.read_fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(pipe.write_fd, F_GETFL) & O_NONBLOCK);
}

// Signal delivery: the handler runs inside the wait, outside signal context.
talk_base::PhysicalSocketServer* g_server = nullptr;
std::vector<int> g_handled;
// The handler runs inside WaitForEvents on the waiting thread, so a plain vector is enough.
// Interrupt lets the wait it runs in return.
void RecordAndWake(int signum) {
    g_handled.push_back(signum);
    g_server->Interrupt();
}

class PosixSignals : public ::testing::Test {
protected:
    void SetUp() override {
        g_server = &server;
        g_handled.clear();
    }
    // Both signals are set back to their defaults before g_server is cleared, because
    // RecordAndWake dereferences g_server.
    void TearDown() override {
        server.InstallSignalHandler(SIGUSR1, SIG_DFL);
        server.InstallSignalHandler(SIGUSR2, SIG_DFL);
        g_server = nullptr;
    }
    talk_base::PhysicalSocketServer server;
};

TEST_F(PosixSignals, ARaisedSignalReachesItsHandlerInsideTheWait) {
    ASSERT_TRUE(server.InstallSignalHandler(SIGUSR1, &RecordAndWake));
    ASSERT_NE(nullptr, server.CurrentSignalDispatcher());
    // Raised before the wait: the signal is recorded now, and its handler is called only once
    // WaitForEvents runs.
    raise(SIGUSR1);
    EXPECT_TRUE(server.WaitForEvents(10000, true));
    EXPECT_EQ((std::vector<int>{SIGUSR1}), g_handled);
}

TEST_F(PosixSignals, ASignalWithoutHandlerIsSkippedAndTheOthersStillRun) {
    ASSERT_TRUE(server.InstallSignalHandler(SIGUSR1, &RecordAndWake));
    testsupport::LogCapture log;
    // Marked as received, but this server has no handler for it.
    talk_base::RecordPosixSignal(SIGUSR2);
    raise(SIGUSR1);
    EXPECT_TRUE(server.WaitForEvents(10000, true));
    EXPECT_EQ((std::vector<int>{SIGUSR1}), g_handled);
    // The flag for SIGUSR2 is cleared even though no handler ran for it.
    EXPECT_EQ(0, talk_base::PosixSignalPipe::Instance().received[SIGUSR2].load());
    EXPECT_NE(std::string::npos,
              log.text().find("INFO(physicalsocketserver:736): Received signal with no handler: " +
                              std::to_string(SIGUSR2) + "\n"))
        << log.text();
}

TEST_F(PosixSignals, NumbersOutsideTheTableAreIgnored) {
    auto& pipe = talk_base::PosixSignalPipe::Instance();
    char drain[64];
    // Empties the pipe first, so that the later read failing shows nothing new was written.
    while (read(pipe.read_fd, drain, sizeof drain) > 0) {
    }
    // None of these numbers fits the table: none sets a flag or writes a byte.
    talk_base::RecordPosixSignal(128);
    talk_base::RecordPosixSignal(-1);
    talk_base::RecordPosixSignal(100000);
    EXPECT_EQ(-1, read(pipe.read_fd, drain, sizeof drain));  // nothing written
    for (auto& flag : pipe.received) EXPECT_EQ(0, flag.load());
}

TEST_F(PosixSignals, GivingTheLastSignalBackDropsTheSignalDispatcher) {
    ASSERT_TRUE(server.InstallSignalHandler(SIGUSR1, &RecordAndWake));
    ASSERT_TRUE(server.InstallSignalHandler(SIGUSR2, &RecordAndWake));
    // With SIGUSR2 still handled, the signal dispatcher is kept.
    ASSERT_TRUE(server.InstallSignalHandler(SIGUSR1, SIG_DFL));
    EXPECT_NE(nullptr, server.CurrentSignalDispatcher());
    // SIG_IGN also gives the signal back; with no handled signal left, the dispatcher is dropped.
    ASSERT_TRUE(server.InstallSignalHandler(SIGUSR2, SIG_IGN));
    EXPECT_EQ(nullptr, server.CurrentSignalDispatcher());
    raise(SIGUSR2);  // ignored by the system now
    // SIGKILL cannot be caught, so installing a handler for it fails.
    EXPECT_FALSE(server.InstallSignalHandler(SIGKILL, &RecordAndWake));
}

}  // namespace
