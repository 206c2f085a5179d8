// Round trip of a waited cross-thread call (worker -> main thread -> worker)
// against a bare mutex + condition-variable ping-pong between the same two
// threads. The main thread here blocks on its queue like a browser's event
// loop. A figure near 10 ms per call would mean a lost wake-up: the waiter
// only noticing its result at its next shutdown check.
#include "ScriptingCore/BrowserHost.h"
#include "bare_browser_host.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The smallest browser: queued calls run on the thread that pumps them.
class LoopHost : public BareBrowserHost {
public:
    bool browserQueueCall(void (*function)(void*), void* data) override {
        if (isShuttingDown()) return false;
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(function, data);
        wake.notify_one();
        return true;
    }

    // The event loop: runs queued calls until stop() is seen.
    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !calls.empty(); });
            if (stopping) return;
            auto call = calls.front();
            calls.pop_front();
            lock.unlock();
            call.first(call.second);
            lock.lock();
        }
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        wake.notify_one();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<void (*)(void*), void*>> calls;
    bool stopping = false;
};

void BM_WaitedCrossThreadCall(benchmark::State& state) {
    boost::shared_ptr<LoopHost> host;
    std::mutex ready;
    std::condition_variable madeHost;
    // The host's main thread is the thread that makes it.
    std::thread mainThread([&] {
        auto made = boost::make_shared<LoopHost>();
        {
            std::lock_guard<std::mutex> lock(ready);
            host = made;
        }
        madeHost.notify_one();
        made->run();
        made->shutDownHost();
    });
    {
        std::unique_lock<std::mutex> lock(ready);
        madeHost.wait(lock, [&] { return host != nullptr; });
    }
    int value = 0;
    for (auto _ : state) {
        value = host->runOnMainThread([&value] { return value + 1; });
    }
    benchmark::DoNotOptimize(value);
    host->stop();
    mainThread.join();
}
BENCHMARK(BM_WaitedCrossThreadCall)->UseRealTime();

// Baseline: the same hand-over with nothing but a mutex and two conditions.
void BM_MutexConditionPingPong(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable toMain, toWorker;
    bool request = false, reply = false, stopping = false;
    int value = 0;
    std::thread mainThread([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            toMain.wait(lock, [&] { return request || stopping; });
            if (stopping) return;
            request = false;
            ++value;
            reply = true;
            toWorker.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        request = true;
        toMain.notify_one();
        toWorker.wait(lock, [&] { return reply; });
        reply = false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        toMain.notify_one();
    }
    mainThread.join();
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_MutexConditionPingPong)->UseRealTime();

}  // namespace
