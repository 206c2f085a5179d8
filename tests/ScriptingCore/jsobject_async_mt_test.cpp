// Page objects called asynchronously from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>

#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/fake_page_object.h"
#include "support/fake_browser_host.h"
#include "support/wait_for.h"

namespace {

using testsupport::FakeBrowserHost;
using testsupport::QueuedCallRecorder;

TEST(JSObjectAsyncThreads, CallFromAnotherThreadRunsOnTheMainThread) {
    auto host = boost::make_shared<FakeBrowserHost>();
    auto page = boost::make_shared<QueuedCallRecorder>(host);

    std::thread caller([&] { page->callMethodAsync("", {FB::variant(0)}); });
    caller.join();
    EXPECT_TRUE(page->queuedCalls().empty());  // returned before anything ran

    ASSERT_TRUE(host->waitForQueuedCalls(1));
    host->pumpMainThread();
    const auto calls = page->queuedCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(std::this_thread::get_id(), calls[0].thread);
    EXPECT_EQ(0, calls[0].args.at(0).convertTo<int>());
}

// The whole way from a worker thread into the page: queued to the main
// thread, handed to the page call helper with a delay of 0 and the object
// itself as the target.
TEST(JSObjectAsyncThreads, CallFromAnotherThreadReachesThePageCallHelper) {
    auto host = boost::make_shared<FakeBrowserHost>();
    auto window = boost::make_shared<testsupport::FakePageWindow>(host);
    host->setPageWindow(window);
    auto page = boost::make_shared<testsupport::FakePageObject>(host);

    std::thread worker([&] {
        page->callMethodAsync("onProgress", {FB::variant(50)});
        page->callMethodAsync("", {FB::variant(0), FB::variant("done")});
    });
    worker.join();
    ASSERT_TRUE(host->waitForQueuedCalls(2));
    EXPECT_TRUE(window->helperCalls().empty());
    EXPECT_EQ(2u, host->pumpMainThread());

    const auto calls = window->helperCalls();
    ASSERT_EQ(2u, calls.size());
    for (const auto& call : calls) {
        EXPECT_EQ(0, call.delay);
        EXPECT_EQ(FB::JSObjectPtr(page), call.function);
    }
    EXPECT_EQ(4u, calls[0].argumentCount);
    EXPECT_EQ("onProgress", calls[0].methodName);
    ASSERT_EQ(1u, calls[0].args.size());
    EXPECT_EQ(50, calls[0].args[0].convertTo<int>());
    EXPECT_EQ(3u, calls[1].argumentCount);
    EXPECT_EQ("", calls[1].methodName);
    ASSERT_EQ(2u, calls[1].args.size());
    EXPECT_EQ("done", calls[1].args[1].convertTo<std::string>());
}

// The host may go while another thread is between testing the weak host link
// and using it: the call must either be dropped or refused with the host-gone
// error, never use a host that has gone.
TEST(JSObjectAsyncThreads, HostGoingAwayDuringCallsFromAnotherThread) {
    for (int round = 0; round < 200; ++round) {
        auto host = boost::make_shared<FakeBrowserHost>();
        auto page = boost::make_shared<QueuedCallRecorder>(host);
        std::atomic<bool> calling{false};
        std::string error;

        std::thread caller([&] {
            for (;;) {
                try {
                    page->callMethodAsync("", {});
                    calling = true;
                } catch (const std::runtime_error& e) {
                    error = e.what();
                    return;
                }
            }
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return calling.load(); }));
        host->shutDownHost();  // runs what was queued, refuses the rest
        host.reset();
        caller.join();
        EXPECT_EQ("Cannot invoke asynchronously", error);
    }
}

}  // namespace
