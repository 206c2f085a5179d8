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
