// Threads with their own message loops: launching, halting (every queued
// message delivered, the thread joined), synchronous sends in every
// direction, purging a pending send, and a failed wait that the loop's
// caller gets to see.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "support/wait_for.h"
#include "talk/base/physicalsocketserver.h"
#include "talk/base/thread.h"
#include "talk/base/threadregistry.h"
#include "tests/talk/base/blocking_call.h"
#include "tests/talk/base/log_capture.h"
#include "tests/talk/base/pipe_dispatcher.h"
#include "tests/talk/base/queue_fixtures.h"

namespace {

using talk_base::QueuedMessage;
using talk_base::Thread;
using testsupport::CountedData;
using testsupport::RecordingHandler;

// Notes on which Thread each message was handled.
class WhereHandler : public talk_base::MessageHandler {
public:
    void HandleMessage(QueuedMessage* msg) override {
        where = Thread::Current();
        ++calls;
        delete msg->data;
    }
    std::atomic<Thread*> where{nullptr};
    std::atomic<int> calls{0};
};

TEST(ThreadRuns, HaltDeliversEverythingQueuedAndJoins) {
    for (auto priority : {talk_base::PRIORITY_REGULAR, talk_base::PRIORITY_IDLE,
                          talk_base::PRIORITY_RAISED, talk_base::PRIORITY_TOP}) {
        SCOPED_TRACE(priority);
        std::atomic<int> deaths{0};
        RecordingHandler handler;
        Thread thread;
        EXPECT_TRUE(thread.SetSchedPriority(priority));
        {
            testsupport::LogCapture log(talk_base::LS_WARNING);
            ASSERT_TRUE(thread.Launch());
            const bool warned = log.text().find("WARNING(thread:260): PRIORITY_IDLE not supported\n") !=
                                std::string::npos;
            EXPECT_EQ(priority == talk_base::PRIORITY_IDLE, warned) << log.text();
        }
        EXPECT_FALSE(thread.Launch());
        EXPECT_FALSE(thread.SetSchedPriority(talk_base::PRIORITY_TOP));
        EXPECT_FALSE(thread.SetDisplayName("late", nullptr));
        EXPECT_EQ(0u, thread.DisplayName().rfind("Thread 0x0x", 0));

        for (int i = 0; i < 200; ++i) thread.Enqueue(&handler, 1, new CountedData(i, &deaths));
        thread.Halt();
        EXPECT_FALSE(thread.IsStarted());
        EXPECT_EQ(200u, handler.count());
        EXPECT_EQ(200, deaths);
        thread.Enqueue(&handler, 1, new CountedData(0, &deaths));  // quitting: dropped
        EXPECT_EQ(201, deaths);
    }
}

TEST(ThreadRuns, MessagesAreHandledOnTheLaunchedThread) {
    WhereHandler handler;
    Thread thread;
    ASSERT_TRUE(thread.Launch());
    thread.Enqueue(&handler, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return handler.calls == 1; }));
    EXPECT_EQ(&thread, handler.where.load());
}

TEST(ThreadRuns, ARunnableRunsInsteadOfTheLoopWithItsThreadCurrent) {
    struct Probe : talk_base::Runnable {
        void Run(Thread* thread) override {
            given = thread;
            current = Thread::Current();
        }
        std::atomic<Thread*> given{nullptr}, current{nullptr};
    } probe;
    Thread thread;
    ASSERT_TRUE(thread.Launch(&probe));
    thread.WaitForExit();
    EXPECT_EQ(&thread, probe.given.load());
    EXPECT_EQ(&thread, probe.current.load());
}

TEST(ThreadRuns, AFailedWaitEndsTheLoopVisiblyAndItCanBeRunAgain) {
    // A dispatcher on a descriptor that is not open makes every wait fail.
    talk_base::PhysicalSocketServer server;
    testsupport::PipeDispatcher broken;
    close(broken.read_fd);
    broken.read_fd = 1999;
    server.AddDispatcher(&broken);

    struct Looper : talk_base::Runnable {
        void Run(Thread* thread) override {
            first = thread->Loop();
            second = thread->Loop();
        }
        std::atomic<int> first{-1}, second{-1};
    } looper;
    {
        Thread thread(&server);
        ASSERT_TRUE(thread.Launch(&looper));
        thread.WaitForExit();
    }
    EXPECT_EQ(1, looper.first);  // not a quit: the caller may go on
    EXPECT_EQ(1, looper.second);
    server.RemoveDispatcher(&broken);
    broken.read_fd = -1;
}

TEST(ThreadSends, SyncCallRunsOnTheTargetAndWaitsForIt) {
    WhereHandler handler;
    Thread target;
    ASSERT_TRUE(target.Launch());
    target.CallSync(&handler, 1);  // from the wrapped test thread
    EXPECT_EQ(1, handler.calls);
    EXPECT_EQ(&target, handler.where.load());

    // From a thread that has no Thread of its own: a stand-in serves.
    std::thread plain([&] {
        target.CallSync(&handler, 2);
        EXPECT_EQ(2, handler.calls);
        EXPECT_EQ(nullptr, Thread::Current());
    });
    plain.join();
}

TEST(ThreadSends, SyncCallToAQuittingThreadDropsAndDeletesThePayload) {
    std::atomic<int> deaths{0};
    WhereHandler handler;
    Thread target;
    target.RequestQuit();
    target.CallSync(&handler, 1, new CountedData(1, &deaths));
    EXPECT_EQ(0, handler.calls);
    EXPECT_EQ(1, deaths);
}

TEST(ThreadSends, TwoThreadsSendingToEachOtherAtOnceBothFinish) {
    Thread a, b;
    WhereHandler on_a, on_b;
    // Each thread's handler sends synchronously to the other one.
    struct Crosser : talk_base::MessageHandler {
        Thread* other;
        WhereHandler* there;
        std::atomic<bool> finished{false};
        void HandleMessage(QueuedMessage*) override {
            other->CallSync(there, 1);
            finished = true;
        }
    } from_a, from_b;
    from_a.other = &b;
    from_a.there = &on_b;
    from_b.other = &a;
    from_b.there = &on_a;
    ASSERT_TRUE(a.Launch());
    ASSERT_TRUE(b.Launch());
    for (int round = 0; round < 20; ++round) {
        from_a.finished = from_b.finished = false;
        a.Enqueue(&from_a);
        b.Enqueue(&from_b);
        ASSERT_TRUE(testsupport::waitUntil([&] { return from_a.finished && from_b.finished; }));
    }
    EXPECT_EQ(20, on_a.calls);
    EXPECT_EQ(20, on_b.calls);
    EXPECT_EQ(&a, on_a.where.load());
    EXPECT_EQ(&b, on_b.where.load());
}

TEST(ThreadSends, PurgingAPendingSendReleasesTheSenderUnhandled) {
    std::atomic<int> deaths{0};
    WhereHandler handler;
    Thread target;  // not launched: nobody will serve the send
    {
        testsupport::BlockingCall sender(
            [&] { target.CallSync(&handler, 5, new CountedData(5, &deaths)); },
            [&] { target.Purge(nullptr); });
        ASSERT_TRUE(sender.WaitInPoll());
        target.Purge(&handler, 5);
        ASSERT_TRUE(sender.WaitDone());
    }
    EXPECT_EQ(0, handler.calls);
    EXPECT_EQ(1, deaths);
}

TEST(ThreadRegistryRuns, AnAdoptedThreadIsWrappedUntilDropped) {
    std::thread plain([] {
        Thread* wrapper = talk_base::ThreadRegistry::AdoptCallingThread();
        ASSERT_NE(nullptr, wrapper);
        EXPECT_EQ(wrapper, Thread::Current());
        EXPECT_EQ(wrapper, talk_base::ThreadRegistry::AdoptCallingThread());
        EXPECT_FALSE(wrapper->IsOwned());
        wrapper->Halt();  // a wrapped thread is never joined: returns at once
        talk_base::ThreadRegistry::DropCallingThread();
        EXPECT_EQ(nullptr, Thread::Current());
    });
    plain.join();
}

}  // namespace
