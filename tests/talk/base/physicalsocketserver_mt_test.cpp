// The physical socket server's wait woken from other threads: by Interrupt,
// by data on a descriptor above 1,024 (past what select could hold), and
// through a POSIX signal that must not end the wait early.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/wait_for.h"
#include "talk/base/physicalsocketserver.h"
#include "tests/talk/base/blocking_call.h"
#include "tests/talk/base/pipe_dispatcher.h"

namespace {

using testsupport::PipeDispatcher;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One WaitForEvents on a thread of its own, with its outcome.
struct Waiter {
    // The second lambda hands BlockingCall a way to end the wait by Interrupt, which it can use if
    // the test leaves the wait hanging.
    Waiter(talk_base::PhysicalSocketServer& server, int32_t wait_ms)
        : call(
              [this, &server, wait_ms] {
                  const auto start = Clock::now();
                  // The result and the elapsed time are written on the call's own thread, so both
                  // are atomics that the test thread reads once WaitDone has returned.
                  result = server.WaitForEvents(wait_ms, true);
                  elapsed_ms = MsSince(start);
              },
              [&server] { server.Interrupt(); }) {}

    std::atomic<bool> result{false};
    std::atomic<long> elapsed_ms{0};
    testsupport::BlockingCall call;  // last: starts once the rest exists
};

TEST(PhysicalSocketServerThreads, InterruptFromAnotherThreadEndsAnUnlimitedWait) {
    talk_base::PhysicalSocketServer server;
    Waiter waiter(server, -1);
    // WaitInPoll makes the Interrupt below reach a wait that is already blocked, not one that has
    // yet to start.
    ASSERT_TRUE(waiter.call.WaitInPoll());
    server.Interrupt();
    ASSERT_TRUE(waiter.call.WaitDone());
    EXPECT_TRUE(waiter.result);
}

// Four threads give 400 wake-ups before any wait. The first wait ends early and the second runs
// out its time, so together they only ever wake one wait.
TEST(PhysicalSocketServerThreads, ManyWakeUpsFromSeveralThreadsWakeOneWait) {
    talk_base::PhysicalSocketServer server;
    std::vector<std::thread> wakers;
    for (int i = 0; i < 4; ++i)
        wakers.emplace_back([&] {
            for (int j = 0; j < 100; ++j) server.Interrupt();
        });
    for (auto& t : wakers) t.join();

    auto start = Clock::now();
    EXPECT_TRUE(server.WaitForEvents(10000, true));
    // This is far below the 10,000 ms limit, so the wait was ended by the wake-ups and not by
    // time.
    EXPECT_LT(MsSince(start), 5000);
    start = Clock::now();
    EXPECT_TRUE(server.WaitForEvents(60, true));  // nothing left: waits its time
    // This is 59, not 60, because MsSince truncates: a wait of 59.8 ms reads as 59.
    EXPECT_GE(MsSince(start), 59);
}

TEST(PhysicalSocketServerThreads, DescriptorsAbove1024AreWaitedOnAndWoken) {
    rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    const rlimit saved = limit;
    // The soft limit is raised to 4096, or to the hard limit if that is lower, so that descriptor
    // 1500 can exist.
    if (limit.rlim_cur < 4096) {
        limit.rlim_cur = std::min<rlim_t>(4096, limit.rlim_max);
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    }
    ASSERT_GE(limit.rlim_cur, 2048u);

    // Take every free descriptor below 1,100, so that the server's own
    // wake-up pipe lands above it.
    std::vector<int> fillers;
    for (;;) {
        // Each open takes the lowest free descriptor, so the loop fills every gap below 1100. It
        // stops at the first descriptor of 1100 or more, which it closes again.
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (fd >= 1100) {
            close(fd);
            break;
        }
        fillers.push_back(fd);
    }
    {
        // The server is built while every descriptor below 1100 is taken. The fillers are released
        // only afterwards.
        talk_base::PhysicalSocketServer server;
        for (int fd : fillers) close(fd);
        fillers.clear();

        PipeDispatcher data;
        // Descriptor 1500 lies above 1,024. The limit raised above makes it a valid number.
        ASSERT_TRUE(data.MoveReadEndTo(1500));
        data.on_event = [&] { server.Interrupt(); };  // data ends the wait
        server.AddDispatcher(&data);

        {
            Waiter by_data(server, -1);
            ASSERT_TRUE(by_data.call.WaitInPoll());
            data.Fill();
            ASSERT_TRUE(by_data.call.WaitDone());
            EXPECT_TRUE(by_data.result);
            // Exactly one call is made, flagged as a read; BeforeEvents has drained the byte by
            // then.
            EXPECT_EQ(1, data.calls);
            EXPECT_EQ(talk_base::EVENT_READ, data.last_flags);
        }
        {
            Waiter by_wake_up(server, -1);
            ASSERT_TRUE(by_wake_up.call.WaitInPoll());
            server.Interrupt();
            ASSERT_TRUE(by_wake_up.call.WaitDone());
            EXPECT_TRUE(by_wake_up.result);
            // The count stays at 1: the pipe of `data` was drained by the first wait, so a wake-up
            // on the server's own pipe serves no dispatcher.
            EXPECT_EQ(1, data.calls);
        }
        // It is removed while `data` still exists, since `data` is destroyed at the end of this
        // block.
        server.RemoveDispatcher(&data);
    }
    // The limit is restored only after the server and `data` have closed their descriptors.
    setrlimit(RLIMIT_NOFILE, &saved);
}

// This is atomic because the handler runs on the waiter's thread while the test thread reads it.
std::atomic<int> g_usr1_calls{0};
void CountUsr1(int) { ++g_usr1_calls; }

TEST(PhysicalSocketServerThreads, ASignalDuringTheWaitIsHandledWithoutEndingIt) {
    talk_base::PhysicalSocketServer server;
    ASSERT_TRUE(server.InstallSignalHandler(SIGUSR1, &CountUsr1));
    {
        Waiter waiter(server, 300);
        ASSERT_TRUE(waiter.call.WaitInPoll());
        // The signal goes to the waiter's thread itself, the one blocked in the wait.
        pthread_kill(waiter.call.Handle(), SIGUSR1);
        ASSERT_TRUE(waiter.call.WaitDone());
        EXPECT_TRUE(waiter.result);
        // The 300 ms wait ran its full time (299 after truncation) even though a signal arrived
        // part-way through.
        EXPECT_GE(waiter.elapsed_ms, 299);
        EXPECT_EQ(1, g_usr1_calls);
    }
    server.InstallSignalHandler(SIGUSR1, SIG_DFL);
}

}  // namespace
