// Timing::SleepFor resumes its sleep when a signal handler interrupts it.
#include "talk/base/timing.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "support/wait_for.h"

namespace {

std::atomic<int> g_signals{0};
void CountSignal(int) { g_signals.fetch_add(1); }

}  // namespace

TEST(Timing, SleepForSleepsOnAfterASignal) {
    struct sigaction action = {};
    action.sa_handler = CountSignal;
    struct sigaction previous;
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));

    Timing timing;
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> sleeping{false};
    std::thread interrupter([&] {
        testsupport::waitUntil([&] { return sleeping.load(); });
        // Interrupt repeatedly until one signal has landed during the sleep.
        testsupport::waitUntil([&] {
            pthread_kill(sleeper, SIGUSR1);
            return g_signals.load() > 0;
        });
    });
    sleeping = true;
    const double slept = timing.SleepFor(0.3);
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GT(g_signals.load(), 0);
    EXPECT_GE(slept, 0.3);
}
