// Thread objects on the test's own thread: the wrapper that stands for the
// loading thread, display names, and pumping messages without waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "talk/base/thread.h"
#include "talk/base/timeutils.h"
#include "tests/talk/base/queue_fixtures.h"

namespace {

using talk_base::Thread;

TEST(Thread, TheLoadingThreadIsWrappedAndCannotBeLaunched) {
    Thread* current = Thread::Current();
    ASSERT_NE(nullptr, current);
    EXPECT_FALSE(current->IsOwned());
    EXPECT_TRUE(current->IsStarted());
    EXPECT_EQ(0u, current->DisplayName().rfind("Thread 0x0x", 0)) << current->DisplayName();
    EXPECT_FALSE(current->Launch());
    EXPECT_FALSE(current->WrapCurrent());
}

TEST(Thread, DisplayNameSuffixIsCutToFifteenCharacters) {
    Thread thread;
    const struct {
        const void* object;
        std::string expected;
    } cases[] = {
        {nullptr, "Logger"},
        {reinterpret_cast<const void*>(0xab), "Logger 0x0xab"},
        {reinterpret_cast<const void*>(0x7fffdeadbeefcafe), "Logger 0x0x7fffdeadbe"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(thread.SetDisplayName("Logger", c.object));
        EXPECT_EQ(c.expected, thread.DisplayName());
    }
}

TEST(Thread, PumpWithoutTimeDeliversWhatIsDueAndDoesNotWait) {
    Thread* current = Thread::Current();
    testsupport::RecordingHandler handler;
    current->Enqueue(&handler, 1);
    current->EnqueueAt(talk_base::NowMs() - 10, &handler, 2);
    current->EnqueueAfter(60000, &handler, 3);
    // Each call delivers what is due until the millisecond clock moves on,
    // so it may take more than one; none waits for the delayed message.
    const uint32_t start = talk_base::NowMs();
    for (int i = 0; i < 100 && handler.count() < 2; ++i) EXPECT_TRUE(current->PumpMessages(0));
    EXPECT_LT(talk_base::MsBetween(talk_base::NowMs(), start), 1000);
    EXPECT_EQ((std::vector<testsupport::RecordingHandler::Entry>{{1, -1}, {2, -1}}), handler.got());
    current->Purge(&handler);
}

// With a time limit the loop delivers what falls due within it, returns
// true once the time is up and not before, and returns false at once when a
// handler asks the thread to quit.
TEST(Thread, PumpWithATimeLimitDeliversWhatFallsDueWithinIt) {
    Thread* current = Thread::Current();
    struct Quitter : talk_base::MessageHandler {
        void HandleMessage(talk_base::QueuedMessage*) override { Thread::Current()->RequestQuit(); }
    } quitter;
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit on the way" : "time runs out");
        testsupport::RecordingHandler handler;
        current->EnqueueAfter(20, &handler, 1);
        if (quit) current->EnqueueAfter(40, &quitter, 2);
        current->EnqueueAfter(60000, &handler, 3);
        const auto start = std::chrono::steady_clock::now();
        const bool result = current->PumpMessages(300);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_EQ(!quit, result);
        EXPECT_EQ((std::vector<testsupport::RecordingHandler::Entry>{{1, -1}}), handler.got());
        if (quit) {
            EXPECT_LT(elapsed.count(), 300);
        } else {
            EXPECT_GE(elapsed.count(), 299);  // the clocks differ by at most a millisecond
        }
        EXPECT_LT(elapsed.count(), 30000);
        current->Purge(nullptr);
        current->ResetQuit();
    }
}

TEST(Thread, SyncCallToTheCallingThreadRunsAtOnce) {
    testsupport::RecordingHandler handler;
    Thread::Current()->CallSync(&handler, 9);
    EXPECT_EQ(1u, handler.count());
}

}  // namespace
