// The cost of waking a queue's wait, each figure beside a baseline:
// - a wake-up while one is already pending should cost no system call, about
//   one recursive lock and unlock (BM_Baseline_RecursiveLockUnlock);
// - a wake-up and the wait that it ends should cost about one pipe write,
//   one poll and one read of the raw system calls
//   (BM_Baseline_PipeWritePollRead; the wait adds one getsockopt);
// - a post and the Get that takes it, while the wake-up byte of earlier
//   posts is still pending, make no system call at all: about a locked
//   push and pop of a list (BM_Baseline_LockedListPushPop).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <list>
#include <mutex>

#include "talk/base/messagequeue.h"
#include "talk/base/physicalsocketserver.h"

namespace {

void BM_Baseline_RecursiveLockUnlock(benchmark::State& state) {
    std::recursive_mutex lock;
    for (auto _ : state) {
        lock.lock();
        lock.unlock();
    }
}
BENCHMARK(BM_Baseline_RecursiveLockUnlock);

void BM_InterruptWhileOnePending(benchmark::State& state) {
    talk_base::PhysicalSocketServer server;
    server.Interrupt();
    for (auto _ : state) server.Interrupt();
}
BENCHMARK(BM_InterruptWhileOnePending);

void BM_Baseline_PipeWritePollRead(benchmark::State& state) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const char byte = 0;
    char buf[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(fds[1], &byte, 1));
        pollfd p{fds[0], POLLIN, 0};
        benchmark::DoNotOptimize(poll(&p, 1, 0));
        benchmark::DoNotOptimize(read(fds[0], buf, sizeof buf));
    }
    close(fds[0]);
    close(fds[1]);
}
BENCHMARK(BM_Baseline_PipeWritePollRead);

void BM_InterruptAndWait(benchmark::State& state) {
    talk_base::PhysicalSocketServer server;
    for (auto _ : state) {
        server.Interrupt();
        server.WaitForEvents(0, false);
    }
}
BENCHMARK(BM_InterruptAndWait);

void BM_Baseline_LockedListPushPop(benchmark::State& state) {
    std::recursive_mutex lock;
    std::list<talk_base::QueuedMessage> list;
    talk_base::QueuedMessage msg;
    for (auto _ : state) {
        {
            std::lock_guard<std::recursive_mutex> hold(lock);
            list.push_back(msg);
        }
        std::lock_guard<std::recursive_mutex> hold(lock);
        msg = list.front();
        list.pop_front();
        benchmark::DoNotOptimize(msg);
    }
}
BENCHMARK(BM_Baseline_LockedListPushPop);

struct Discard : talk_base::MessageHandler {
    void HandleMessage(talk_base::QueuedMessage* msg) override { delete msg->data; }
};

void BM_PostAndGet(benchmark::State& state) {
    talk_base::MessageQueue queue;
    Discard handler;
    talk_base::QueuedMessage msg;
    for (auto _ : state) {
        queue.Enqueue(&handler, 1);
        queue.Get(&msg, 0);
        queue.Deliver(&msg);
    }
}
BENCHMARK(BM_PostAndGet);

}  // namespace
