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
