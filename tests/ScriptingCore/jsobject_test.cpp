// Page objects: the base's defaults and the asynchronous call and property
// write, queued to the main thread of a fake browser.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include <boost/make_shared.hpp>

#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/fake_page_object.h"
#include "support/fake_browser_host.h"

namespace {

using testsupport::FakeBrowserHost;
using testsupport::FakePageObject;
using testsupport::QueuedCallRecorder;

// The base page object has no identity or context key and refuses batch calls. callBatch still
// returns quietly and records no write.
TEST(JSObjectBase, HasNoKeysAndNoBatchCalls) {
    FakePageObject page;
    EXPECT_EQ(nullptr, page.identityKey());
    EXPECT_EQ(nullptr, page.contextKey());
    EXPECT_FALSE(page.canCallBatch());
    page.callBatch("e", {FB::variant(1)}, {}, {});
    EXPECT_TRUE(page.writes().empty());
}

// Each test gets a fresh host and a recorder bound to it. The recorder does not keep the host
// alive: resetting host is enough to make the host gone.
class JSObjectAsync : public testing::Test {
protected:
    boost::shared_ptr<FakeBrowserHost> host = boost::make_shared<FakeBrowserHost>();
    boost::shared_ptr<QueuedCallRecorder> page = boost::make_shared<QueuedCallRecorder>(host);
};

// A call is queued even from the main thread. Nothing runs until pumpMainThread, which runs the
// calls in queue order and returns how many ran, here 2.
TEST_F(JSObjectAsync, CallIsQueuedEvenOnTheMainThreadAndRunsThere) {
    page->callMethodAsync("", {FB::variant(0)});
    page->callMethodAsync("method", {FB::variant("a"), FB::variant(2)});
    EXPECT_TRUE(page->queuedCalls().empty());
    EXPECT_EQ(2u, host->queuedCallCount());

    EXPECT_EQ(2u, host->pumpMainThread());
    const auto calls = page->queuedCalls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("", calls[0].name);
    ASSERT_EQ(1u, calls[0].args.size());
    EXPECT_EQ(0, calls[0].args[0].convertTo<int>());
    EXPECT_EQ("method", calls[1].name);
    ASSERT_EQ(2u, calls[1].args.size());
    EXPECT_EQ("a", calls[1].args[0].convertTo<std::string>());
    EXPECT_EQ(std::this_thread::get_id(), calls[1].thread);
}

// The queued call holds a shared reference to the object, so dropping the fixture's pointer keeps
// it alive until the pump runs the call and releases it.
TEST_F(JSObjectAsync, QueuedCallKeepsTheObjectAliveUntilItHasRun) {
    const boost::weak_ptr<QueuedCallRecorder> watch = page;
    page->callMethodAsync("m", {});
    page.reset();
    ASSERT_FALSE(watch.expired());
    host->pumpMainThread();
    EXPECT_TRUE(watch.expired());
}

// The asynchronous write lands in writes, not in queuedCalls, and no script is evaluated for it.
TEST_F(JSObjectAsync, PropertyWriteRunsOnTheMainThreadWithoutTheCallHelper) {
    page->writePropertyAsync("p", FB::variant(7));
    EXPECT_TRUE(page->writes().empty());
    host->pumpMainThread();
    const auto writes = page->writes();
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ("p", writes[0].name);
    EXPECT_EQ(7, writes[0].value.convertTo<int>());
    EXPECT_TRUE(page->queuedCalls().empty());
    EXPECT_TRUE(host->evaluatedScripts().empty());
}

// With the host gone, both forms throw runtime_error. A use count of 1 shows that no queued copy
// holds the object.
TEST_F(JSObjectAsync, HostGoneRaisesAndQueuesNothing) {
    host.reset();
    for (auto call : {+[](QueuedCallRecorder& p) { p.callMethodAsync("", {}); },
                      +[](QueuedCallRecorder& p) { p.writePropertyAsync("x", FB::variant(1)); }}) {
        try {
            call(*page);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("Cannot invoke asynchronously", e.what());
        }
    }
    EXPECT_EQ(1, page.use_count());
}

// A host shutting down (or a browser refusing the call) drops the call: the
// caller hears nothing and the object is released at once.
TEST_F(JSObjectAsync, RefusedCallsAreDroppedSilently) {
    // In refuse mode, the call and the write are dropped without an error, and nothing keeps a
    // reference to the object.
    host->setQueueMode(FakeBrowserHost::QueueMode::refuse);
    page->callMethodAsync("", {});
    page->writePropertyAsync("x", FB::variant(1));
    EXPECT_EQ(1, page.use_count());

    host->setQueueMode(FakeBrowserHost::QueueMode::accept);
    // After shutdown, even in accept mode, a call queues nothing: the pump runs 0 and no call or
    // write is recorded.
    host->shutDownHost();
    page->callMethodAsync("", {});
    EXPECT_EQ(1, page.use_count());
    EXPECT_EQ(0u, host->pumpMainThread());
    EXPECT_TRUE(page->queuedCalls().empty());
    EXPECT_TRUE(page->writes().empty());
}

// An object on the stack has no shared owner, so the asynchronous call cannot take a shared
// reference to itself. It throws bad_weak_ptr before anything is queued.
TEST_F(JSObjectAsync, ObjectNotOwnedBySharedPointerIsRefused) {
    QueuedCallRecorder loose(host);
    EXPECT_THROW(loose.callMethodAsync("", {}), boost::bad_weak_ptr);
    EXPECT_EQ(0u, host->queuedCallCount());
}

}  // namespace
