// Threads with their own message loops: launching, halting (every queued
// message delivered, the thread joined), scheduling priorities, synchronous
// sends in every direction, purging a pending send, a failed wait that the
// loop's caller gets to see, and threads that end themselves or die while
// other threads purge.
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "drain_gate.h"
#include "process_probe.h"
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

// The scheduling a launched thread really runs with.
struct SchedProbe : talk_base::Runnable {
    void Run(Thread*) override {
        sched_param param;
        int found = -1;
        pthread_getschedparam(pthread_self(), &found, &param);
        policy = found;
        priority = param.sched_priority;
    }
    std::atomic<int> policy{-1}, priority{-1};
};

// Whether this process may start a round-robin thread at priority 6.
bool SystemGrantsRoundRobin() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_RR);
    sched_param param;
    param.sched_priority = 6;
    pthread_attr_setschedparam(&attr, &param);
    pthread_t probe;
    const int error = pthread_create(&probe, &attr, [](void*) -> void* { return nullptr; }, nullptr);
    pthread_attr_destroy(&attr);
    if (error == 0) pthread_join(probe, nullptr);
    return error == 0;
}

// Takes CAP_SYS_NICE out of the calling thread's effective set and lowers
// its real-time priority limit to 0, so that the system refuses
// round-robin scheduling to it; puts both back when it goes.
class RealTimeRefused {
public:
    RealTimeRefused() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        saved_ok_ = syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        lowered_ok_ = saved_ok_ && syscall(SYS_capset, &header_, lowered) == 0;
        getrlimit(RLIMIT_RTPRIO, &limit_);
        rlimit none = {0, limit_.rlim_max};
        lowered_ok_ = lowered_ok_ && setrlimit(RLIMIT_RTPRIO, &none) == 0;
    }
    ~RealTimeRefused() {
        setrlimit(RLIMIT_RTPRIO, &limit_);
        if (saved_ok_) syscall(SYS_capset, &header_, saved_);
    }
    bool ok() const { return lowered_ok_; }

private:
    __user_cap_header_struct header_;
    __user_cap_data_struct saved_[2] = {};
    rlimit limit_ = {};
    bool saved_ok_ = false, lowered_ok_ = false;
};

// Raised and top priority ask for round-robin scheduling at 4 and 6; when
// the system refuses it, the refusal is logged and the thread runs all the
// same, with its creator's scheduling.
TEST(ThreadRuns, RaisedAndTopPrioritiesAreAppliedOrTheRefusalLogged) {
    const bool granted = SystemGrantsRoundRobin();
    for (bool refuse : {false, true}) {
        for (auto priority : {talk_base::PRIORITY_RAISED, talk_base::PRIORITY_TOP}) {
            SCOPED_TRACE(std::string(refuse ? "refused" : "as the system is") + ", priority " +
                         std::to_string(priority));
            std::unique_ptr<RealTimeRefused> refusal;
            if (refuse) {
                refusal.reset(new RealTimeRefused);
                ASSERT_TRUE(refusal->ok());
                ASSERT_FALSE(SystemGrantsRoundRobin());
            }
            const bool expect_applied = granted && !refuse;
            SchedProbe probe;
            Thread thread;
            ASSERT_TRUE(thread.SetSchedPriority(priority));
            testsupport::LogCapture log(talk_base::LS_WARNING);
            ASSERT_TRUE(thread.Launch(&probe));
            thread.WaitForExit();
            if (expect_applied) {
                EXPECT_EQ(SCHED_RR, probe.policy);
                EXPECT_EQ(priority == talk_base::PRIORITY_TOP ? 6 : 4, probe.priority);
                EXPECT_EQ("", log.text());
            } else {
                EXPECT_EQ(SCHED_OTHER, probe.policy);
                EXPECT_NE(std::string::npos,
                          log.text().find("] ERROR(thread:278): pthread_attr_setschedparam\n"))
                    << log.text();
            }
        }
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

// Holds the thread that runs it in the gate, like a handler held there.
struct GateRunner : talk_base::Runnable {
    explicit GateRunner(testsupport::DrainGate* gate) : gate(gate) {}
    void Run(Thread*) override {
        QueuedMessage msg;
        gate->HandleMessage(&msg);
    }
    testsupport::DrainGate* gate;
};

// A send that waits while the target is busy, and the target is asked to
// halt meanwhile: a loop still serves it before it ends; a thread that ends
// without serving it releases it, unhandled, when it is joined.
TEST(ThreadSends, ASendToAThreadThatHaltsMeanwhileReturns) {
    for (bool runs_a_loop : {true, false}) {
        SCOPED_TRACE(runs_a_loop ? "message loop" : "runnable without a loop");
        std::atomic<int> deaths{0};
        WhereHandler handler;
        testsupport::DrainGate gate;
        GateRunner runner(&gate);
        Thread target;
        if (runs_a_loop) {
            ASSERT_TRUE(target.Launch());
            ASSERT_TRUE(gate.Hold(&target));
        } else {
            ASSERT_TRUE(target.Launch(&runner));
            ASSERT_TRUE(gate.WaitEntered());
        }
        {
            testsupport::BlockingCall sender(
                [&] { target.CallSync(&handler, 5, new CountedData(5, &deaths)); },
                [&] { target.Purge(nullptr); });
            ASSERT_TRUE(sender.WaitInPoll());
            target.RequestQuit();
            gate.Open();
            target.Halt();
            EXPECT_TRUE(sender.WaitDone());
        }
        EXPECT_EQ(runs_a_loop ? 1 : 0, handler.calls);
        EXPECT_EQ(1, deaths);  // deleted by the handler, or when released
        EXPECT_FALSE(target.IsStarted());
    }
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

// Asked to wait for its own end, a thread refuses plainly: it logs it,
// stays started (it still runs), and can be halted and joined afterwards.
TEST(ThreadEnds, WaitingForItsOwnExitIsRefused) {
    struct SelfWaiter : talk_base::MessageHandler {
        void HandleMessage(QueuedMessage*) override {
            Thread::Current()->WaitForExit();
            started_after = Thread::Current()->IsStarted();
            done = true;
        }
        std::atomic<bool> started_after{false}, done{false};
    } waiter;
    testsupport::LogCapture log(talk_base::LS_ERROR);
    Thread thread;
    ASSERT_TRUE(thread.Launch());
    thread.Enqueue(&waiter);
    ASSERT_TRUE(testsupport::waitUntil([&] { return waiter.done.load(); }));
    EXPECT_TRUE(waiter.started_after);
    EXPECT_NE(std::string::npos, log.text().find("WaitForExit called on the thread itself")) << log.text();
    thread.Halt();
    EXPECT_FALSE(thread.IsStarted());
}

// A handler deletes the Thread it runs on: nothing touches the freed object
// afterwards (AddressSanitizer watches), the deletion is logged, and the
// operating-system thread ends by itself.
TEST(ThreadEnds, AHandlerMayDeleteTheThreadItRunsOn) {
    struct Deleter : talk_base::MessageHandler {
        void HandleMessage(QueuedMessage* msg) override {
            delete msg->data;
            tid = std::to_string(syscall(SYS_gettid));
            delete Thread::Current();
            done = true;
        }
        std::string tid;  // written before done
        std::atomic<bool> done{false};
    } deleter;
    RecordingHandler later;
    testsupport::LogCapture log(talk_base::LS_ERROR);
    Thread* thread = new Thread;
    ASSERT_TRUE(thread->Launch());
    thread->Enqueue(&deleter);
    ASSERT_TRUE(testsupport::waitUntil([&] { return deleter.done.load(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto tasks = testsupport::TaskIds();
        return std::find(tasks.begin(), tasks.end(), deleter.tid) == tasks.end();
    }));
    EXPECT_NE(std::string::npos, log.text().find("Thread deleted on its own thread")) << log.text();
    EXPECT_EQ(0u, later.count());
}

// One thread destroys Threads that have been posted to (and so are in the
// queue registry) while another destroys message handlers, each of which
// purges every registered queue: a queue must have left the registry before
// its Thread's members go (ThreadSanitizer and AddressSanitizer watch).
TEST(ThreadEnds, AThreadDiesSafelyWhileAnotherThreadPurgesDyingHandlers) {
    std::atomic<bool> stop{false};
    std::atomic<int> purges{0};
    std::thread purger([&] {
        while (!stop) {
            RecordingHandler dying;  // its destructor purges every registered queue
            ++purges;
        }
    });
    RecordingHandler handler;
    for (int round = 0; round < 300; ++round) {
        std::unique_ptr<Thread> thread(new Thread);
        ASSERT_TRUE(thread->Launch());
        thread->Enqueue(&handler, 1);
        const int seen = purges;
        // Some purges happen while this Thread is registered.
        ASSERT_TRUE(testsupport::waitUntil([&] { return purges > seen + 2; }));
    }
    stop = true;
    purger.join();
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
