// Message queues on one thread: ordering of immediate and delayed messages,
// purging, peeking, the dispose id, quitting, and who deletes payloads
// (every payload made here is counted, so a leak or a double delete fails).
#include <gtest/gtest.h>

#include <list>
#include <memory>

#include "talk/base/messagequeue.h"
#include "talk/base/queueregistry.h"
#include "talk/base/timeutils.h"
#include "support/wait_for.h"
#include "tests/talk/base/log_capture.h"
#include "tests/talk/base/queue_fixtures.h"

namespace {

using talk_base::kAnyMessageId;
using talk_base::MessageQueue;
using talk_base::QueuedMessage;
using testsupport::CountedData;
using testsupport::DrainReady;
using testsupport::RecordingHandler;
using Got = std::vector<RecordingHandler::Entry>;

// Each test gets a fresh queue and handler. Every payload made through Payload is counted, and
// each one reports its own deletion to deaths, so TearDown can check that no payload leaked or was
// deleted twice.
class MessageQueueTest : public ::testing::Test {
protected:
    CountedData* Payload(int value) {
        // made is raised before the payload exists, so it counts every payload handed to the
        // queue, including ones the queue drops at once.
        ++made;
        return new CountedData(value, &deaths);
    }
    // Every payload made was deleted exactly once.
    void TearDown() override {
        // The queue is destroyed before the check because destroying it deletes whatever is still
        // pending. Otherwise a test that leaves messages queued, such as the undue id 9 below,
        // would be counted short.
        queue.reset();
        EXPECT_EQ(made, deaths.load());
    }

    std::atomic<int> deaths{0};
    int made = 0;
    std::unique_ptr<MessageQueue> queue{new MessageQueue};
    RecordingHandler handler;
};

// Traced: immediate 1 and 2 come out first, in posting order. The due delayed ones follow by
// trigger time: 3 and 4 share past, so posting order decides, then 5 at past + 10. Message 9 stays
// queued, about 60,000 ms away.
TEST_F(MessageQueueTest, ImmediateInPostingOrderThenDueDelayedInTriggerAndPostingOrder) {
    const uint32_t past = talk_base::NowMs() - 1000;
    queue->EnqueueAt(past + 10, &handler, 5, Payload(5));
    queue->EnqueueAt(past, &handler, 3, Payload(3));
    queue->EnqueueAt(past, &handler, 4, Payload(4));  // same trigger: after 3
    queue->Enqueue(&handler, 1, Payload(1));
    queue->Enqueue(&handler, 2, Payload(2));
    queue->EnqueueAfter(60000, &handler, 9, Payload(9));  // not due

    DrainReady(*queue);
    EXPECT_EQ((Got{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}), handler.got());
    EXPECT_GT(queue->NextDelay(), 50000);
}

TEST_F(MessageQueueTest, DelayedMessageIsHandedOutWhenDueAndNotBefore) {
    queue->EnqueueAfter(40, &handler, 7, Payload(7));
    QueuedMessage msg;
    // A zero timeout returns at once, and the 40 ms message is not yet due.
    EXPECT_FALSE(queue->Get(&msg, 0));
    const uint32_t start = talk_base::NowMs();
    ASSERT_TRUE(queue->Get(&msg, 5000));
    // The wait is checked against 30 rather than 40, leaving slack for clock granularity.
    EXPECT_GE(talk_base::MsBetween(talk_base::NowMs(), start), 30);
    EXPECT_EQ(7u, msg.id);
    queue->Deliver(&msg);
}

TEST_F(MessageQueueTest, NextDelayIsZeroMinusOneOrTheNonNegativeTimeLeft) {
    // An empty queue reports -1. An overdue message reports 0 rather than its negative remainder.
    // A delayed message reports the time left, from 10,000 down. Any immediate message brings it
    // back to 0.
    EXPECT_EQ(-1, queue->NextDelay());
    queue->EnqueueAt(talk_base::NowMs() - 500, &handler, 1, Payload(1));
    EXPECT_EQ(0, queue->NextDelay());  // overdue: never negative
    DrainReady(*queue);
    queue->EnqueueAfter(10000, &handler, 2, Payload(2));
    EXPECT_GT(queue->NextDelay(), 9000);
    EXPECT_LE(queue->NextDelay(), 10000);
    queue->Enqueue(&handler, 3, Payload(3));
    EXPECT_EQ(0, queue->NextDelay());
}

TEST_F(MessageQueueTest, DisposeIdIsNeverHandedOutAndItsPayloadIsDeleted) {
    // Get skips a message with the dispose id and deletes its payload. That is why deaths is
    // already 1 before anything has been delivered.
    queue->Enqueue(&handler, talk_base::kDisposeMessageId, Payload(1));
    queue->Enqueue(&handler, 2, Payload(2));
    QueuedMessage msg;
    ASSERT_TRUE(queue->Get(&msg, 0));
    EXPECT_EQ(2u, msg.id);
    EXPECT_EQ(1, deaths);
    queue->Deliver(&msg);
    EXPECT_FALSE(queue->Get(&msg, 0));
}

TEST_F(MessageQueueTest, PeekedMessageStaysFirstInLine) {
    queue->Enqueue(&handler, 1, Payload(1));
    queue->Enqueue(&handler, 2, Payload(2));
    QueuedMessage peeked, again, taken;
    // Peeking does not remove the message: both peeks and the later Get see the same payload
    // pointer.
    ASSERT_TRUE(queue->PeekNext(&peeked));
    ASSERT_TRUE(queue->PeekNext(&again));
    EXPECT_EQ(1u, peeked.id);
    EXPECT_EQ(peeked.data, again.data);
    ASSERT_TRUE(queue->Get(&taken, 0));
    EXPECT_EQ(peeked.data, taken.data);
    queue->Deliver(&taken);
    DrainReady(*queue);
    EXPECT_EQ((Got{{1, 1}, {2, 2}}), handler.got());
}

TEST_F(MessageQueueTest, PurgeRemovesMatchingMessagesEverywhere) {
    RecordingHandler other;
    auto fill = [&] {
        queue->Enqueue(&handler, 1, Payload(1));
        queue->Enqueue(&other, 1, Payload(2));
        queue->Enqueue(&handler, 3, Payload(3));
        queue->EnqueueAfter(60000, &handler, 1, Payload(4));
        queue->EnqueueAfter(60000, &other, 3, Payload(5));
    };
    fill();
    // With a list the payloads move there untouched, in queue order.
    std::list<QueuedMessage> removed;
    // Matches handler's id-1 messages, the immediate one with payload 1 and the delayed one with
    // payload 4. The immediate one comes first, and neither is deleted, so the test deletes both
    // itself.
    queue->Purge(&handler, 1, &removed);
    ASSERT_EQ(2u, removed.size());
    EXPECT_EQ(1, static_cast<CountedData*>(removed.front().data)->value);
    EXPECT_EQ(4, static_cast<CountedData*>(removed.back().data)->value);
    EXPECT_EQ(0, deaths);
    for (auto& msg : removed) delete msg.data;

    // Removes handler's immediate id 3 (payload 3) and other's delayed id 3 (payload 5), deleting
    // both: 2 + 2 = 4 deaths. Only other's id 1 (payload 2) is left to deliver.
    queue->Purge(nullptr, 3);  // any handler, id 3
    EXPECT_EQ(4, deaths);
    DrainReady(*queue);
    EXPECT_TRUE(handler.got().empty());
    EXPECT_EQ((Got{{1, 2}}), other.got());

    // Null handler and any id empty the queue, the peeked message included.
    fill();
    QueuedMessage peeked;
    ASSERT_TRUE(queue->PeekNext(&peeked));
    // After this the queue holds nothing, the peeked message included: no delay (-1) and nothing
    // to Get.
    queue->Purge(nullptr, kAnyMessageId);
    EXPECT_EQ(made, deaths);
    EXPECT_EQ(-1, queue->NextDelay());
    QueuedMessage msg;
    EXPECT_FALSE(queue->Get(&msg, 0));
}

TEST_F(MessageQueueTest, DyingHandlerLeavesEveryQueueItWasPostedTo) {
    MessageQueue second;
    auto doomed = std::make_unique<RecordingHandler>();
    queue->Enqueue(doomed.get(), 1, Payload(1));
    queue->EnqueueAfter(60000, doomed.get(), 2, Payload(2));
    queue->Enqueue(&handler, 3, Payload(3));
    second.Enqueue(doomed.get(), 4, Payload(4));
    second.Enqueue(doomed.get(), 5, Payload(5));
    QueuedMessage peeked;
    ASSERT_TRUE(second.PeekNext(&peeked));

    // Destroying the handler purges it from both queues, deleting payloads 1, 2, 4 and 5, the
    // peeked one in second among them. Only handler's message 3 survives.
    doomed.reset();
    EXPECT_EQ(4, deaths);
    DrainReady(*queue);
    DrainReady(second);
    EXPECT_EQ((Got{{3, 3}}), handler.got());
}

TEST_F(MessageQueueTest, QuittingQueueHandsOutWhatItHasThenRefusesAndDeletesPosts) {
    queue->Enqueue(&handler, 1, Payload(1));
    // From here every post, immediate or delayed, is deleted at once instead of queued. A message
    // already queued is still handed out.
    queue->RequestQuit();
    EXPECT_TRUE(queue->QuitRequested());
    queue->Enqueue(&handler, 2, Payload(2));
    queue->EnqueueAfter(0, &handler, 3, Payload(3));
    queue->EnqueueAt(talk_base::NowMs(), &handler, 4, Payload(4));
    EXPECT_EQ(3, deaths);  // dropped, but not leaked

    QueuedMessage msg;
    ASSERT_TRUE(queue->Get(&msg, -1));
    queue->Deliver(&msg);
    EXPECT_FALSE(queue->Get(&msg, -1));  // would block for ever if quitting were ignored
    EXPECT_EQ((Got{{1, 1}}), handler.got());

    // Clearing the quit request makes the queue accept posts again, so message 5 joins message 1
    // in the count.
    queue->ResetQuit();
    queue->Enqueue(&handler, 5, Payload(5));
    DrainReady(*queue);
    EXPECT_EQ(2u, handler.count());
}

TEST_F(MessageQueueTest, DestroyedQueueSignalsAndDeletesWhatIsPending) {
    struct Watcher : sigslot::has_slots<> {
        int calls = 0;
        void OnDestroyed() { ++calls; }
    } watcher;
    queue->DestroyedSignal.Connect(&watcher, &Watcher::OnDestroyed);
    queue->Enqueue(&handler, 1, Payload(1));
    queue->EnqueueAfter(60000, &handler, 2, Payload(2));
    // Destroying the queue fires DestroyedSignal once and deletes both the immediate and the
    // delayed payload.
    queue.reset();
    EXPECT_EQ(1, watcher.calls);
    EXPECT_EQ(2, deaths);
}

TEST_F(MessageQueueTest, LateTimeSensitiveMessageIsDeliveredWithAWarning) {
    testsupport::LogCapture log(talk_base::LS_WARNING);
    QueuedMessage msg;
    queue->Enqueue(&handler, 7, Payload(7), true);
    // A time-sensitive message taken straight away is on time, so nothing is logged.
    ASSERT_TRUE(queue->Get(&msg, 0));  // taken out at once: on time
    queue->Deliver(&msg);
    EXPECT_EQ("", log.text());

    // The message's own stamp lies between these two readings.
    const uint32_t before = talk_base::NowMs();
    queue->Enqueue(&handler, 8, Payload(8), true);
    const uint32_t posted = talk_base::NowMs();
    // Lateness is what is tested here: let the clock pass the deadline.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return talk_base::MsBetween(talk_base::NowMs(), posted) >= 250; }));
    // Get finds the message overdue and logs a warning with its delay.
    ASSERT_TRUE(queue->Get(&msg, 0));
    const int32_t age = talk_base::MsBetween(talk_base::NowMs(), before);
    queue->Deliver(&msg);
    EXPECT_EQ((Got{{7, 7}, {8, 8}}), handler.got());

    const std::string text = log.text();
    const std::string expected = "WARNING(messagequeue:213): Get: id: 8  delay: ";
    const size_t at = text.find(expected);
    ASSERT_NE(std::string::npos, at) << text;
    size_t digits = 0;
    // stoi parses the delay and reports how many characters it used, so the text after the number
    // can be checked for exactly "ms" and a newline.
    const int delay = std::stoi(text.substr(at + expected.size()), &digits);
    EXPECT_EQ("ms\n", text.substr(at + expected.size() + digits));
    // Get ran at least 250 ms after posted, and the stamp is no later than posted, so the delay is
    // at least 250. The stamp is no earlier than before, so the delay cannot exceed age, give or
    // take a millisecond of rounding.
    EXPECT_GE(delay, 250);
    EXPECT_LE(delay, age + 1);
}

TEST(QueueRegistry, OutlivesItsLastQueue) {
    // The registry reached through Shared is the same object before and after its only queue dies,
    // so it is not torn down with it.
    talk_base::QueueRegistry* before = talk_base::QueueRegistry::Shared();
    {
        MessageQueue queue;
        RecordingHandler handler;
        queue.Enqueue(&handler, 1);
    }
    EXPECT_EQ(before, talk_base::QueueRegistry::Shared());
    // This handler is destroyed at the end of the test, when no queue is registered, so its purge
    // runs against an empty registry.
    RecordingHandler late;  // dies with no queue registered: must be harmless
}

}  // namespace
