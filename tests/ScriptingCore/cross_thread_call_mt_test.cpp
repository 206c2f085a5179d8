#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/ScriptError.h"

#include "support/fake_browser_host.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::FakeBrowserHost;
using QueueMode = FakeBrowserHost::QueueMode;

// Runs `work` on a worker thread; the test's own thread stays the host's
// main thread and pumps the browser queue until the worker is done. A worker
// still waiting after 10 s is a failure: the host is then shut down, so that
// a stuck waiter gives up instead of hanging the test.
template <typename Work>
auto onWorker(FakeBrowserHost& host, Work work, bool pump = true) {
    auto result = std::async(std::launch::async, work);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (pump) host.pumpMainThread();
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the worker was never woken";
            host.shutDownHost();
            break;
        }
    }
    return result.get();
}

// The text of the FB::script_error that `f` raises ("" when it returns).
template <typename F>
std::string scriptErrorOf(F f) {
    try {
        f();
    } catch (const FB::script_error& e) {
        return e.what();
    }
    return "";
}

struct Counter {
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    void bump() {
        ranOn = std::this_thread::get_id();
        ++runs;
    }
};

TEST(MainThread, MainThreadIsTheThreadThatMadeIt) {
    auto host = boost::make_shared<FakeBrowserHost>();
    EXPECT_TRUE(host->callerOnMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = host->callerOnMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(WaitedCall, FromAWorkerRunsOnTheMainThreadAndReturnsItsResult) {
    auto host = boost::make_shared<FakeBrowserHost>();
    Counter counter;
    const int answer = onWorker(*host, [&] {
        return host->runOnMainThread([&] {
            counter.bump();
            return 42;
        });
    });
    EXPECT_EQ(42, answer);
    EXPECT_EQ(1, counter.runs);
    EXPECT_EQ(std::this_thread::get_id(), counter.ranOn);
}

TEST(WaitedCall, VoidCallFromAWorkerReturnsAfterItRan) {
    auto host = boost::make_shared<FakeBrowserHost>();
    Counter counter;
    onWorker(*host, [&] { host->runOnMainThread(boost::bind(&Counter::bump, &counter)); });
    EXPECT_EQ(1, counter.runs);
}

TEST(WaitedCall, AnyErrorOnTheMainThreadReachesTheWaiterAsAPlainScriptError) {
    auto host = boost::make_shared<FakeBrowserHost>();
    struct Case {
        std::function<int()> call;
        std::string text;
    } cases[] = {
        {[]() -> int { throw FB::invalid_arguments("Invalid Arguments"); }, "Invalid Arguments"},
        {[]() -> int { throw FB::script_error("page said no"); }, "page said no"},
        {[]() -> int { throw std::runtime_error("Cannot find HTML window"); }, "Cannot find HTML window"},
        {[]() -> int { throw FB::bad_variant_cast(typeid(std::string), typeid(int)); },
         FB::bad_variant_cast(typeid(std::string), typeid(int)).what()},
        {[]() -> int { throw 7; }, "Unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string typeSeen;
        const std::string text = onWorker(*host, [&] {
            try {
                host->runOnMainThread(c.call);
            } catch (const FB::invalid_arguments&) {
                typeSeen = "subclass kept";
            } catch (const FB::script_error& e) {
                return std::string(e.what());
            }
            return std::string("no script error");
        });
        EXPECT_EQ(c.text, text);
        EXPECT_EQ("", typeSeen);
    }
}

TEST(WaitedCall, OnTheMainThreadRunsInlineAndRaisesDirectlyEvenAfterShutdown) {
    auto host = boost::make_shared<FakeBrowserHost>();
    EXPECT_EQ(5, host->runOnMainThread([] { return 5; }));
    host->shutDownHost();
    EXPECT_EQ(6, host->runOnMainThread([] { return 6; }));
    EXPECT_THROW(host->runOnMainThread([]() -> int { throw FB::invalid_arguments("x"); }), FB::invalid_arguments);
    EXPECT_EQ(0u, host->queuedCallCount());
}

TEST(WaitedCall, RefusedByTheBrowserOrAfterShutdownCannotBeMarshalled) {
    for (bool shutDownFirst : {false, true}) {
        SCOPED_TRACE(shutDownFirst ? "after shutdown" : "browser refuses");
        auto host = boost::make_shared<FakeBrowserHost>();
        if (shutDownFirst) {
            host->shutDownHost();
        } else {
            host->setQueueMode(QueueMode::refuse);
        }
        Counter counter;
        const std::string error = onWorker(
            *host, [&] { return scriptErrorOf([&] { host->runOnMainThread(boost::bind(&Counter::bump, &counter)); }); },
            /*pump=*/false);
        EXPECT_EQ("Could not marshal to main thread", error);
        EXPECT_EQ(0u, host->queuedCallCount());
        EXPECT_EQ(0, counter.runs);
    }
}

// In these two the call itself shuts the host down (as a page function that
// removes the plug-in does), so the call has surely started when the waiter
// can first see the shutdown. A call that the shutdown's flush would run
// instead may or may not have started by then, and one not started is
// abandoned: that case cannot be had for certain.
TEST(WaitedCall, ShutdownWhileWaitingGivesShuttingDownEvenWhenTheCallRan) {
    auto host = boost::make_shared<FakeBrowserHost>();
    Counter counter;
    const std::string error = onWorker(*host, [&] {
        return scriptErrorOf([&] {
            host->runOnMainThread([&] {
                counter.bump();
                host->shutDownHost();
            });
        });
    });
    EXPECT_EQ("Shutting down", error);
    EXPECT_EQ(1, counter.runs);
}

TEST(WaitedCall, ShutdownWhileTheCallRunsWaitsForItBeforeGivingUp) {
    auto host = boost::make_shared<FakeBrowserHost>();
    std::atomic<bool> callReturned{false};
    const auto outcome = onWorker(*host, [&] {
        // What the call works on belongs to the waiter and dies once the
        // waiter is back.
        auto owned = std::make_unique<std::vector<int>>();
        std::vector<int>* data = owned.get();
        const std::string error = scriptErrorOf([&] {
            host->runOnMainThread([&host, data, &callReturned] {
                host->shutDownHost();
                // Many 10 ms steps: time for a waiter that sees the shutdown
                // to give up while the call still runs.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                data->push_back(1);
                callReturned = true;
            });
        });
        const bool returnedBeforeTheWaiter = callReturned;
        owned.reset();
        return std::make_pair(error, returnedBeforeTheWaiter);
    });
    EXPECT_EQ("Shutting down", outcome.first);
    EXPECT_TRUE(outcome.second);
}

TEST(WaitedCall, CallThatNeverRunsGivesUpWithinAStepOfShutdown) {
    auto host = boost::make_shared<FakeBrowserHost>();
    host->setQueueMode(QueueMode::drop);  // accepted, never run
    auto waiter = std::async(std::launch::async, [&] {
        const std::string error = scriptErrorOf([&] { host->runOnMainThread([] { return 1; }); });
        return std::make_pair(error, std::chrono::steady_clock::now());
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return host->droppedCallCount() == 1; }));
    host->shutDownHost();
    const auto shutDownAt = std::chrono::steady_clock::now();
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    const auto outcome = waiter.get();
    EXPECT_EQ("Shutting down", outcome.first);
    // One 10 ms step, with room for a loaded, sanitized machine.
    EXPECT_LT(outcome.second - shutDownAt, std::chrono::milliseconds(250));
}

struct Tracked {
    explicit Tracked(std::atomic<int>* counter) : destroyed(counter) {}
    Tracked(const Tracked&) = delete;
    ~Tracked() { ++*destroyed; }
    std::atomic<int>* destroyed;
};

TEST(PostedCall, FromTheMainThreadNeverRunsInline) {
    auto host = boost::make_shared<FakeBrowserHost>();
    std::atomic<int> destroyed{0};
    auto owner = boost::make_shared<Tracked>(&destroyed);
    Counter counter;
    host->runLaterOnMainThread(owner, boost::bind(&Counter::bump, &counter));
    owner.reset();
    EXPECT_EQ(0, counter.runs);
    EXPECT_EQ(0, destroyed);  // held alive by the queued call

    EXPECT_EQ(1u, host->pumpMainThread());
    EXPECT_EQ(1, counter.runs);
    EXPECT_EQ(1, destroyed);
}

TEST(PostedCall, RefusedReleasesItsObjectAtOnceAndNeverRuns) {
    auto host = boost::make_shared<FakeBrowserHost>();
    host->setQueueMode(QueueMode::refuse);
    std::atomic<int> destroyed{0};
    auto owner = boost::make_shared<Tracked>(&destroyed);
    Counter counter;
    host->runLaterOnMainThread(owner, boost::bind(&Counter::bump, &counter));
    owner.reset();
    EXPECT_EQ(1, destroyed);
    host->setQueueMode(QueueMode::accept);
    host->pumpMainThread();
    EXPECT_EQ(0, counter.runs);
}

// What the caller handed in is freed when the browser's queue raises: the
// waited call's cell (LeakSanitizer sees it), the posted call's page object.
TEST(MarshalledCall, BrowserQueueThatRaisesFreesTheCallAndPassesTheError) {
    auto host = boost::make_shared<FakeBrowserHost>();
    host->setQueueMode(QueueMode::raise);
    Counter counter;
    const bool waitedRaised = onWorker(
        *host,
        [&] {
            try {
                host->runOnMainThread(boost::bind(&Counter::bump, &counter));
            } catch (const std::runtime_error&) {
                return true;
            }
            return false;
        },
        /*pump=*/false);
    EXPECT_TRUE(waitedRaised);

    std::atomic<int> destroyed{0};
    auto owner = boost::make_shared<Tracked>(&destroyed);
    EXPECT_THROW(host->runLaterOnMainThread(owner, boost::bind(&Counter::bump, &counter)), std::runtime_error);
    owner.reset();
    EXPECT_EQ(1, destroyed);

    host->setQueueMode(QueueMode::accept);
    host->pumpMainThread();
    EXPECT_EQ(0, counter.runs);
}

TEST(PostedCall, ScriptAndCastErrorsAreSwallowedOthersContained) {
    auto host = boost::make_shared<FakeBrowserHost>();
    auto owner = boost::make_shared<int>(0);
    Counter after;
    host->runLaterOnMainThread(owner, [] { throw FB::script_error("gone"); });
    host->runLaterOnMainThread(owner, [] { throw FB::bad_variant_cast(typeid(int), typeid(bool)); });
    host->runLaterOnMainThread(owner, [] { throw std::runtime_error("other"); });
    host->runLaterOnMainThread(owner, boost::bind(&Counter::bump, &after));
    EXPECT_NO_THROW(host->pumpMainThread());
    EXPECT_EQ(1, after.runs);
    EXPECT_EQ(1, owner.use_count());
}

TEST(PostedCall, PendingAtShutdownRunsOnceThenTheHostRefusesMore) {
    auto host = boost::make_shared<FakeBrowserHost>();
    auto owner = boost::make_shared<int>(0);
    Counter counter;
    host->runLaterOnMainThread(owner, boost::bind(&Counter::bump, &counter));
    host->shutDownHost();
    EXPECT_EQ(1, counter.runs);
    host->pumpMainThread();  // the browser's late callback runs nothing
    EXPECT_EQ(1, counter.runs);

    host->runLaterOnMainThread(owner, boost::bind(&Counter::bump, &counter));
    EXPECT_EQ(1, owner.use_count());  // dropped at once
    EXPECT_FALSE(host->queueOnMainThread([](void*) {}, nullptr));
}

TEST(MarshalledCall, HostNotOwnedBySharedPointerIsRefusedBeforeQueueing) {
    FakeBrowserHost host;
    EXPECT_THROW(host.runOnMainThread([] { return 1; }), boost::bad_weak_ptr);
    EXPECT_THROW(host.runLaterOnMainThread(boost::make_shared<int>(0), [] {}), boost::bad_weak_ptr);
    EXPECT_EQ(0u, host.queuedCallCount());
}

}  // namespace
