// Downloads started from threads other than the browser's main thread.
#include "PluginCore/SimpleStreamHelper.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <atomic>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <functional>
#include <thread>
#include <utility>

#include "fake_stream.h"
#include "support/fake_browser_host.h"
#include "support/wait_for.h"

namespace {

using eventtest::FakeStream;

class DownloadFromAThread : public testing::Test {
protected:
    DownloadFromAThread() {
        host->streamMaker = [this](const FB::BrowserStreamRequest& request) {
            auto stream = boost::make_shared<FakeStream>("http://quillmark.test/i.rpm", request.asFile, false,
                                                         request.bufferSize);
            stream->setHeaderText("Content-Length: 11\r\n");
            made = stream;
            return FB::BrowserStreamPtr(stream);
        };
    }

    boost::shared_ptr<testsupport::FakeBrowserHost> host = boost::make_shared<testsupport::FakeBrowserHost>();
    boost::weak_ptr<FakeStream> made;
};

TEST_F(DownloadFromAThread, AWaitingDownloadGetsItsDataFromTheMainThread) {
    FB::HttpStreamResponsePtr response;
    std::thread worker([&] {
        response = FB::SimpleStreamHelper::BlockingGet(host, FB::URI::parse("http://quillmark.test/i.rpm"), true, 4);
    });
    ASSERT_TRUE(host->waitForQueuedCalls(1));
    EXPECT_EQ(1u, host->pumpMainThread());  // the start runs here
    const boost::shared_ptr<FakeStream> stream = made.lock();
    ASSERT_TRUE(stream);
    stream->open();
    stream->data("hello ", 0, 50);
    stream->data("world", 6, 100);
    stream->complete(true);
    worker.join();
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->success);
    EXPECT_EQ(11u, response->size);
    EXPECT_EQ("hello world", std::string(reinterpret_cast<const char*>(response->data.get()), response->size));
    EXPECT_EQ(1u, response->headers.count("Content-Length"));
}

// A thread whose stack is a heap block, freed as soon as the thread has been
// joined: anything left pointing into that stack is then seen by
// AddressSanitizer when it is used.
class DisposableStackThread {
public:
    explicit DisposableStackThread(std::function<void()> body) : fn(std::move(body)), stack(std::malloc(kSize)) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstack(&attr, stack, kSize);
        started = pthread_create(&thread, &attr, &DisposableStackThread::run, this) == 0;
        pthread_attr_destroy(&attr);
    }
    ~DisposableStackThread() { join(); }
    void join() {
        if (started) pthread_join(thread, nullptr);
        started = false;
        std::free(stack);
        stack = nullptr;
    }
    bool running() const { return started; }

private:
    static void* run(void* self) {
        static_cast<DisposableStackThread*>(self)->fn();
        return nullptr;
    }
    static const size_t kSize = 1 << 20;
    std::function<void()> fn;
    void* stack;
    pthread_t thread;
    bool started = false;
};

TEST_F(DownloadFromAThread, AWaiterThatGaveUpAtShutdownIsNotReachedByTheLaterEnd) {
    bool answered = false;
    FB::HttpStreamResponsePtr response;
    DisposableStackThread worker([&] {
        response = FB::SimpleStreamHelper::BlockingGet(host, FB::URI::parse("http://quillmark.test/i.rpm"), true, 4);
        answered = true;
    });
    ASSERT_TRUE(worker.running());
    ASSERT_TRUE(host->waitForQueuedCalls(1));
    // The shutdown runs the queued start (the stream is made, the helper
    // attached) and the waiter gives up with no result.
    host->shutDownHost();
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(response);

    // The stream was never opened, so closing it at shutdown ended nothing;
    // its end comes now, long after the waiter has gone.
    const boost::shared_ptr<FakeStream> stream = made.lock();
    ASSERT_TRUE(stream);
    stream->open();
    stream->data("late", 0, 100);
    stream->complete(true);
}

TEST_F(DownloadFromAThread, AWaiterWhoseStreamNeverOpenedGivesUpAtShutdown) {
    std::atomic<bool> answered{false};
    FB::HttpStreamResponsePtr response;
    std::thread worker([&] {
        response = FB::SimpleStreamHelper::BlockingGet(host, FB::URI::parse("http://quillmark.test/i.rpm"), true, 4);
        answered = true;
    });
    ASSERT_TRUE(host->waitForQueuedCalls(1));
    EXPECT_EQ(1u, host->pumpMainThread());  // the helper is attached; the waiter waits for its data
    ASSERT_TRUE(made.lock());
    // The browser never opened the stream, so closing it at shutdown reports
    // no end: the waiter must notice the shutdown itself.
    host->shutDownHost();
    EXPECT_TRUE(testsupport::waitUntil([&] { return answered.load(); }));
    // The browser's late end of the stream frees the helper (and lets a
    // waiter that did not give up go, so the test ends either way).
    const boost::shared_ptr<FakeStream> stream = made.lock();
    ASSERT_TRUE(stream);
    stream->open();
    stream->complete(false);
    worker.join();
    EXPECT_FALSE(response);
}

}  // namespace
