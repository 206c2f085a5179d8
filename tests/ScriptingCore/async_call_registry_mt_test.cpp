// Registries of several instances share one process-wide ticket table.
// Workers register calls with registries of their own and let them go (a
// host's last reference may be dropped on any thread) while the main thread
// delivers the browser's callbacks. Every call runs at most once, and only
// while its registry lives; no record is freed twice or raced (ASan, TSan)
// and none is left behind (LeakSanitizer).
#include "ScriptingCore/AsyncCallManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using FB::AsyncCallManager;

// Plays the browser's queue of main-thread calls.
class BrowserQueue {
public:
    void push(void* browserData) {
        std::lock_guard<std::mutex> lock(mutex);
        queued.push_back(browserData);
    }
    // Delivers what is queued now; answers how many.
    size_t deliver() {
        std::deque<void*> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now.swap(queued);
        }
        for (void* data : now) AsyncCallManager::onBrowserCallback(data);
        return now.size();
    }

private:
    std::mutex mutex;
    std::deque<void*> queued;
};

constexpr int kWorkers = 6;
constexpr int kRegistriesPerWorker = 40;
constexpr int kCallsPerRegistry = 5;

// One per call; only the main thread runs calls.
struct Slot {
    int runs = 0;
};

void countRun(void* data) { ++static_cast<Slot*>(data)->runs; }

TEST(AsyncCallRegistryThreads, CallsRunAtMostOnceWhileRegistriesComeAndGoOnOtherThreads) {
    BrowserQueue browser;
    std::vector<Slot> slots(kWorkers * kRegistriesPerWorker * kCallsPerRegistry);
    std::atomic<int> workersDone{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int r = 0; r < kRegistriesPerWorker; ++r) {
                auto registry = boost::make_shared<AsyncCallManager>();
                for (int c = 0; c < kCallsPerRegistry; ++c) {
                    Slot& slot = slots[(w * kRegistriesPerWorker + r) * kCallsPerRegistry + c];
                    browser.push(registry->registerCall(countRun, &slot)->browserData());
                }
                registry.reset();  // often before the browser has delivered
            }
            ++workersDone;
        });
    }
    size_t delivered = 0;
    while (workersDone < kWorkers) delivered += browser.deliver();
    for (std::thread& t : workers) t.join();
    delivered += browser.deliver();

    EXPECT_EQ(slots.size(), delivered);
    for (const Slot& slot : slots) ASSERT_LE(slot.runs, 1);
}

}  // namespace
