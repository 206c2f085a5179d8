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
#include "tests/talk/base/pipe_dispatcher.h"
#include "tests/talk/base/thread_probe.h"

namespace {

using testsupport::PipeDispatcher;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs one WaitForEvents on its own thread.
class Waiter {
public:
    Waiter(talk_base::PhysicalSocketServer& server, int32_t wait_ms)
        : server_(server), thread_([this, &server, wait_ms] {
              tid_ = testsupport::CurrentTid();
              const auto start = Clock::now();
              result_ = server.WaitForEvents(wait_ms, true);
              elapsed_ms_ = MsSince(start);
              done_ = true;
          }) {}
    ~Waiter() {
        if (!done_) server_.Interrupt();  // a failed check must not hang the join
        thread_.join();
    }

    bool InPoll() const { return tid_ != 0 && testsupport::BlockedInPoll(tid_); }
    bool WaitDone() const { return testsupport::waitUntil([this] { return done_.load(); }); }
    pthread_t Handle() { return thread_.native_handle(); }

    std::atomic<pid_t> tid_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> result_{false};
    std::atomic<long> elapsed_ms_{0};

private:
    talk_base::PhysicalSocketServer& server_;
    std::thread thread_;
};

TEST(PhysicalSocketServerThreads, InterruptFromAnotherThreadEndsAnUnlimitedWait) {
    talk_base::PhysicalSocketServer server;
    Waiter waiter(server, -1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return waiter.InPoll(); }));
    server.Interrupt();
    ASSERT_TRUE(waiter.WaitDone());
    EXPECT_TRUE(waiter.result_);
}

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
    EXPECT_LT(MsSince(start), 5000);
    start = Clock::now();
    EXPECT_TRUE(server.WaitForEvents(60, true));  // nothing left: waits its time
    EXPECT_GE(MsSince(start), 59);
}

TEST(PhysicalSocketServerThreads, DescriptorsAbove1024AreWaitedOnAndWoken) {
    rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    const rlimit saved = limit;
    if (limit.rlim_cur < 4096) {
        limit.rlim_cur = std::min<rlim_t>(4096, limit.rlim_max);
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    }
    ASSERT_GE(limit.rlim_cur, 2048u);

    // Take every free descriptor below 1,100, so that the server's own
    // wake-up pipe lands above it.
    std::vector<int> fillers;
    for (;;) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (fd >= 1100) {
            close(fd);
            break;
        }
        fillers.push_back(fd);
    }
    {
        talk_base::PhysicalSocketServer server;
        for (int fd : fillers) close(fd);
        fillers.clear();

        PipeDispatcher data;
        ASSERT_TRUE(data.MoveReadEndTo(1500));
        data.on_event = [&] { server.Interrupt(); };  // data ends the wait
        server.AddDispatcher(&data);

        {
            Waiter by_data(server, -1);
            ASSERT_TRUE(testsupport::waitUntil([&] { return by_data.InPoll(); }));
            data.Fill();
            ASSERT_TRUE(by_data.WaitDone());
            EXPECT_TRUE(by_data.result_);
            EXPECT_EQ(1, data.calls);
            EXPECT_EQ(talk_base::EVENT_READ, data.last_flags);
        }
        {
            Waiter by_wake_up(server, -1);
            ASSERT_TRUE(testsupport::waitUntil([&] { return by_wake_up.InPoll(); }));
            server.Interrupt();
            ASSERT_TRUE(by_wake_up.WaitDone());
            EXPECT_TRUE(by_wake_up.result_);
            EXPECT_EQ(1, data.calls);
        }
        server.RemoveDispatcher(&data);
    }
    setrlimit(RLIMIT_NOFILE, &saved);
}

std::atomic<int> g_usr1_calls{0};
void CountUsr1(int) { ++g_usr1_calls; }

TEST(PhysicalSocketServerThreads, ASignalDuringTheWaitIsHandledWithoutEndingIt) {
    talk_base::PhysicalSocketServer server;
    ASSERT_TRUE(server.InstallSignalHandler(SIGUSR1, &CountUsr1));
    {
        Waiter waiter(server, 300);
        ASSERT_TRUE(testsupport::waitUntil([&] { return waiter.InPoll(); }));
        pthread_kill(waiter.Handle(), SIGUSR1);
        ASSERT_TRUE(waiter.WaitDone());
        EXPECT_TRUE(waiter.result_);
        EXPECT_GE(waiter.elapsed_ms_, 299);
        EXPECT_EQ(1, g_usr1_calls);
    }
    server.InstallSignalHandler(SIGUSR1, SIG_DFL);
}

}  // namespace
