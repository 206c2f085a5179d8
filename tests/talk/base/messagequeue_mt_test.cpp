// Message queues across threads: posts from other threads wake a waiting Get
// (immediate and delayed ones), a quit request ends it, posters' messages
// all arrive in their own order, and handlers and queues may come and go on
// many threads at once without touching a dead registry.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "support/wait_for.h"
#include "talk/base/messagequeue.h"
#include "talk/base/timeutils.h"
#include "tests/talk/base/queue_fixtures.h"
#include "tests/talk/base/blocking_call.h"
#include "tests/talk/base/log_capture.h"

namespace {

using talk_base::MessageQueue;
using talk_base::QueuedMessage;
using testsupport::CountedData;
using testsupport::RecordingHandler;

// One Get(-1) on a thread of its own, with its outcome.
struct Getter {
    explicit Getter(MessageQueue& queue)
        : call([this, &queue] { result = queue.Get(&msg, -1); },
               [&queue] { queue.RequestQuit(); }) {}

    std::atomic<bool> result{false};
    QueuedMessage msg;
    testsupport::BlockingCall call;  // last: starts once the rest exists
};

TEST(MessageQueueThreads, PostFromAnotherThreadWakesAnUnlimitedGet) {
    MessageQueue queue;
    RecordingHandler handler;
    std::atomic<int> deaths{0};
    Getter getter(queue);
    ASSERT_TRUE(getter.call.WaitInPoll());
    queue.Enqueue(&handler, 42, new CountedData(1, &deaths));
    ASSERT_TRUE(getter.call.WaitDone());
    EXPECT_TRUE(getter.result);
    EXPECT_EQ(42u, getter.msg.id);
    queue.Deliver(&getter.msg);
    EXPECT_EQ(1, deaths);
}

TEST(MessageQueueThreads, DelayedPostShortensAWaitThatIsAlreadyRunning) {
    MessageQueue queue;
    RecordingHandler handler;
    Getter getter(queue);
    ASSERT_TRUE(getter.call.WaitInPoll());
    const uint32_t posted = talk_base::NowMs();
    queue.EnqueueAfter(50, &handler, 7);
    ASSERT_TRUE(getter.call.WaitDone());
    EXPECT_TRUE(getter.result);
    EXPECT_EQ(7u, getter.msg.id);
    EXPECT_GE(talk_base::MsBetween(talk_base::NowMs(), posted), 40);
}

TEST(MessageQueueThreads, QuitRequestFromAnotherThreadEndsAnUnlimitedGet) {
    MessageQueue queue;
    Getter getter(queue);
    ASSERT_TRUE(getter.call.WaitInPoll());
    queue.RequestQuit();
    ASSERT_TRUE(getter.call.WaitDone());
    EXPECT_FALSE(getter.result);
}

// While it writes its first line, has another thread post to a queue, and
// notes whether that post got through. The thread that logs holds the log's
// locks; if it also held the queue's lock, the post could not finish.
class PostingSink : public StringSink {
public:
    PostingSink(MessageQueue& queue, talk_base::MessageHandler& handler)
        : queue_(queue), handler_(handler) {}
    ~PostingSink() override {
        if (poster_.joinable()) poster_.join();
    }
    talk_base::IoResult WriteBytes(const void* data, size_t length, size_t* written,
                                   int* error) override {
        if (!armed_.exchange(false)) return StringSink::WriteBytes(data, length, written, error);
        poster_ = std::thread([this] {
            queue_.Enqueue(&handler_, 99);
            posted_ = true;
        });
        got_through = testsupport::waitUntil([this] { return posted_.load(); },
                                             std::chrono::seconds(5));
        return StringSink::WriteBytes(data, length, written, error);
    }
    std::atomic<bool> got_through{false};

private:
    MessageQueue& queue_;
    talk_base::MessageHandler& handler_;
    std::atomic<bool> armed_{true};
    std::atomic<bool> posted_{false};
    std::thread poster_;
};

TEST(MessageQueueThreads, TheLatenessWarningIsWrittenWithoutTheQueuesLock) {
    MessageQueue queue;
    RecordingHandler handler;
    PostingSink sink(queue, handler);
    testsupport::LogCapture log(&sink, talk_base::LS_WARNING);

    const uint32_t posted = talk_base::NowMs();
    queue.Enqueue(&handler, 1, nullptr, true);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return talk_base::MsBetween(talk_base::NowMs(), posted) > 200; }));
    QueuedMessage msg;
    ASSERT_TRUE(queue.Get(&msg, 0));  // late: logs
    queue.Deliver(&msg);
    EXPECT_TRUE(sink.got_through);
    EXPECT_NE(std::string::npos, sink.text().find("messagequeue:213")) << sink.text();
    ASSERT_TRUE(testsupport::waitUntil([&] { return queue.NextDelay() == 0; }));
    testsupport::DrainReady(queue);
    EXPECT_EQ((std::vector<RecordingHandler::Entry>{{1, -1}, {99, -1}}), handler.got());
}

TEST(MessageQueueThreads, EveryPosterIsHeardInItsOwnOrder) {
    constexpr int kPosters = 4, kEach = 500;
    MessageQueue queue;
    RecordingHandler handler;
    std::atomic<int> deaths{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                queue.Enqueue(&handler, static_cast<uint32_t>(p), new CountedData(i, &deaths));
        });
    QueuedMessage msg;
    while (handler.count() < kPosters * kEach && queue.Get(&msg, 10000)) queue.Deliver(&msg);
    for (auto& t : posters) t.join();

    std::map<uint32_t, int> next;
    for (const auto& [poster, value] : handler.got()) EXPECT_EQ(next[poster]++, value);
    EXPECT_EQ(kPosters * kEach, deaths);
}

TEST(MessageQueueThreads, QueuesAndHandlersComeAndGoOnManyThreads) {
    std::atomic<int> deaths{0};
    std::atomic<int> made{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                auto queue = std::make_unique<MessageQueue>();
                auto handler = std::make_unique<RecordingHandler>();
                for (int i = 0; i < 5; ++i) {
                    ++made;
                    queue->Enqueue(handler.get(), 1, new CountedData(i, &deaths));
                    ++made;
                    queue->EnqueueAfter(60000, handler.get(), 2, new CountedData(i, &deaths));
                }
                if (round % 2) {
                    handler.reset();  // purges every registered queue
                    queue.reset();
                } else {
                    queue.reset();  // leaves the registry, deleting its payloads
                    handler.reset();
                }
            }
        });
    for (auto& t : workers) t.join();
    EXPECT_EQ(made.load(), deaths.load());
}

}  // namespace
