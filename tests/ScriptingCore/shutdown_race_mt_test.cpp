// Many workers queue waited and posted calls while the main thread pumps and
// then shuts the host down. Every call must end exactly one way: run (once)
// or refused; a waiter must return its result or give up with one of the two
// texts; nothing may be freed twice (ASan) or raced (TSan), and shutdown must
// not deadlock against a waiter.
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/ScriptError.h"

#include "support/fake_browser_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Tracked {
    explicit Tracked(std::atomic<int>* counter) : destroyed(counter) {}
    Tracked(const Tracked&) = delete;
    ~Tracked() { ++*destroyed; }
    std::atomic<int>* destroyed;
};

struct Tally {
    std::atomic<int> waitedRuns{0};
    std::atomic<int> waitedResults{0};
    std::atomic<int> waitedRefusals{0};
    std::atomic<int> otherErrors{0};
    std::atomic<int> postedRuns{0};
    std::atomic<int> owners{0};
    std::atomic<int> ownersDestroyed{0};
};

void workUntilShutdown(testsupport::FakeBrowserHost& host, Tally& tally) {
    for (bool lastRound = false; !lastRound;) {
        lastRound = host.isShuttingDown();
        auto owner = boost::make_shared<Tracked>(&tally.ownersDestroyed);
        ++tally.owners;
        host.runLaterOnMainThread(owner, [&tally] { ++tally.postedRuns; });
        owner.reset();
        try {
            const int r = host.runOnMainThread([&tally] {
                ++tally.waitedRuns;
                return 7;
            });
            if (r == 7) ++tally.waitedResults;
        } catch (const FB::script_error& e) {
            if (std::strcmp(e.what(), "Shutting down") == 0 ||
                std::strcmp(e.what(), "Could not marshal to main thread") == 0) {
                ++tally.waitedRefusals;
            } else {
                ++tally.otherErrors;
            }
        }
    }
}

TEST(ShutdownRace, EveryCallRunsOnceOrIsRefusedWhileWorkersQueueThroughShutdown) {
    const int kRounds = 15;
    const int kWorkers = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto host = boost::make_shared<testsupport::FakeBrowserHost>();
        Tally tally;
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) workers.emplace_back([&] { workUntilShutdown(*host, tally); });

        // Serve the workers for a while, then shut down in the middle of
        // their traffic, without a last pump.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20 + 5 * round);
        while (std::chrono::steady_clock::now() < until || tally.waitedResults < kWorkers) {
            host->waitForQueuedCalls(1, std::chrono::milliseconds(5));
            host->pumpMainThread();
        }
        host->shutDownHost();
        for (std::thread& t : workers) t.join();
        const int postedRunsAtJoin = tally.postedRuns;
        host->pumpMainThread();  // late browser callbacks run nothing

        EXPECT_EQ(0, tally.otherErrors);
        EXPECT_LE(tally.waitedResults, tally.waitedRuns);
        EXPECT_LE(tally.waitedRuns, tally.waitedResults + tally.waitedRefusals);
        EXPECT_EQ(postedRunsAtJoin, tally.postedRuns);
        // Each posted call was run and deleted, or refused and deleted: its
        // owner is gone either way, exactly once.
        EXPECT_EQ(tally.owners.load(), tally.ownersDestroyed.load());
        EXPECT_LE(tally.postedRuns, tally.owners);
    }
}

}  // namespace
