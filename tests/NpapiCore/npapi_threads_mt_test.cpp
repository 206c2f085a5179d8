// Other threads and the page: their calls run on the browser's main thread,
// which the test plays by draining the fake browser's call queue; page
// objects that die elsewhere are released there too. The fake browser
// records any other browser call made off the main thread as a fault.
#include "NpapiCore/npapi_fixture.h"

#include <chrono>
#include <future>
#include <thread>

using fakenp::Value;
using namespace npapitest;

namespace {

// The script error action raises, as its text.
std::string scriptErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FB::script_error& error) {
        return error.what();
    }
    return "<nothing raised>";
}

class NpapiThreadsTest : public NpapiTest {
protected:
    using NpapiTest::NpapiTest;

    // Plays the main thread until the future is ready (at most 10 s).
    template <typename T>
    bool pumpUntilReady(std::future<T>& future) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            browser.waitForAsyncCalls(1, std::chrono::milliseconds(10));
            browser.drainAsyncCalls();
        }
        return true;
    }
};

TEST_F(NpapiThreadsTest, APageFunctionCalledFromAWorkerRunsOnTheMainThread) {
    std::thread::id ranOn;
    void* function = browser.makeFunction("work", [&](const std::vector<Value>& args, Value& result) {
        ranOn = std::this_thread::get_id();
        result = Value::int32(args.at(0).i * 2);
        return true;
    });
    void* failing = browser.makeFunction("failing", [](const std::vector<Value>&, Value&) { return false; });
    void* obj = browser.makeObject("page");
    browser.setProperty(obj, "failing", Value::object(failing));
    const FB::JSObjectPtr page = pageObject(function);
    const FB::JSObjectPtr pageWithFailing = pageObject(obj);

    std::future<int> answer = std::async(std::launch::async, [&] { return page->callMethod("", {FB::variant(21)}).convertTo<int>(); });
    ASSERT_TRUE(pumpUntilReady(answer));
    EXPECT_EQ(answer.get(), 42);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    std::future<std::string> refusal = std::async(
        std::launch::async, [&] { return scriptErrorOf([&] { pageWithFailing->callMethod("failing", {}); }); });
    ASSERT_TRUE(pumpUntilReady(refusal));
    EXPECT_EQ(refusal.get(), "failing");
}

TEST_F(NpapiThreadsTest, APageObjectDroppedOnAWorkerIsReleasedAtTheNextMainThreadRelease) {
    void* first = browser.makeObject("first");
    void* second = browser.makeObject("second");
    FB::JSObjectPtr onWorker = pageObject(first);
    EXPECT_EQ(browser.refCount(first), 2u);
    std::thread([&] { onWorker.reset(); }).join();
    EXPECT_EQ(browser.refCount(first), 2u);  // queued, not released off the main thread

    pageObject(second).reset();  // a release on the main thread drains the queue
    EXPECT_EQ(browser.refCount(first), 1u);
    EXPECT_EQ(browser.refCount(second), 1u);
}

TEST_F(NpapiThreadsTest, DroppingAllScriptObjectsOnAWorkerReleasesNothingThere) {
    void* obj = browser.makeObject("page");
    FB::JSObjectPtr page = pageObject(obj);
    std::thread([&] {
        page.reset();
        host->dropAllScriptObjects();
    }).join();
    EXPECT_THAT(browser.faults(), ::testing::IsEmpty());
    EXPECT_EQ(browser.refCount(obj), 2u);
    host->releaseDeferredObjects();
    EXPECT_EQ(browser.refCount(obj), 1u);
}

TEST_F(NpapiThreadsTest, ABatchFromAWorkerIsPostedToTheMainThread) {
    void* function = browser.makeFunction("handler");
    const FB::JSObjectPtr source = pageObject(browser.makeObject("source"));
    const FB::JSObjectPtr handler = pageObject(function);
    std::thread([&] { source->callBatch("tick", {FB::variant(1)}, {handler}, {}); }).join();
    EXPECT_TRUE(browser.pendingTimers().empty());
    ASSERT_TRUE(browser.waitForAsyncCalls(1));
    browser.drainAsyncCalls();
    ASSERT_EQ(browser.pendingTimers().size(), 1u);
    browser.runTimers();
    EXPECT_EQ(browser.callsOf(function).size(), 1u);
}

class OldBrowserThreadsTest : public NpapiThreadsTest {
protected:
    OldBrowserThreadsTest() : NpapiThreadsTest(18) {}
};

// Calls the browser would never run are refused at once: a waiting worker
// learns it instead of waiting until the instance goes.
TEST_F(OldBrowserThreadsTest, AWorkerWaitingForTheMainThreadIsRefusedAtOnce) {
    const FB::JSObjectPtr page = pageObject(browser.makeFunction("never"));
    std::future<std::string> outcome =
        std::async(std::launch::async, [&] { return scriptErrorOf([&] { page->callMethod("", {}); }); });
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), "Could not marshal to main thread");
}

}  // namespace
