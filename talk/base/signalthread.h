#pragma once
// Runs one piece of work (Work) on a worker thread of its own and reports
// its end on the thread that made it, the owner: WorkFinished runs there,
// then WorkDoneSignal fires. Subclasses provide Work.
//
// Lifetime: the object counts who holds it, so that the owner may let go of
// it (LetGo: it deletes itself once done and reported) or discard it
// (Discard: stop the work; delete now, or once the work has ended) while
// the work still runs. Never delete it directly.
//
// Threads: Begin, LetGo, Discard and the setters on the owner thread; Work
// and ShouldContinue on the worker. Every public operation holds the
// object's recursive lock. The owner must have a current Thread whose
// queue it pumps, or the end of the work is never reported.
#include <mutex>
#include <string>

#include "talk/base/messagehandler.h"
#include "talk/base/sigslot.h"
#include "talk/base/thread.h"

namespace talk_base {

enum SignalThreadState {
    STATE_INIT = 0,
    STATE_RUNNING = 1,
    STATE_RELEASING = 2,  // let go while running: deletes itself when done
    STATE_COMPLETE = 3,
    STATE_STOPPING = 4,   // discarded while running: no report
};

class SignalThread : public sigslot::has_slots<>, public MessageHandler {
public:
    SignalThread();
    SignalThread(const SignalThread&) = delete;
    SignalThread& operator=(const SignalThread&) = delete;

    // Before Begin only (the worker thread's own rules).
    void SetWorkerName(const std::string& name, const void* object);
    void SetWorkerPriority(ThreadPriority priority);

    // Starts the work, when new or complete; otherwise nothing.
    void Begin();
    // Complete: deleted now (unless someone is inside a call); running:
    // deletes itself after reporting. Otherwise nothing.
    void LetGo();
    // Stops and forgets the work: no report is given. New or complete:
    // deleted now. Running: the worker is asked to quit; with `wait` this
    // returns once it has ended (and the object is gone), without it the
    // object goes when the worker's end reaches the owner.
    void Discard(bool wait);

    // The owner thread, with this object, after WorkFinished.
    sigslot::signal1<SignalThread*> WorkDoneSignal;

    // For Work, on the worker: false once the worker has been asked to quit.
    bool ShouldContinue();

    // The end of the work, delivered on the owner thread.
    void HandleMessage(QueuedMessage* message) override;

protected:
    // The worker is halted and joined first.
    ~SignalThread() override;

    // Owner thread, before the worker starts.
    virtual void WorkStarting() {}
    // Worker thread, without the lock held.
    virtual void Work() = 0;
    // Owner thread, after the worker was asked to quit.
    virtual void WorkStopping() {}
    // Owner thread, before WorkDoneSignal (also when no signal follows).
    virtual void WorkFinished() {}

    SignalThreadState state();

private:
    class Worker : public Thread {
    public:
        explicit Worker(SignalThread* parent) : parent_(parent) {}
        // Runs the work in place of a message loop.
        bool Loop() override;

    private:
        SignalThread* parent_;
    };
    // Holds the lock and a reference for one public call; the last
    // reference to go deletes the object.
    class Guard;

    // Worker thread: Work, then the report to the owner.
    void RunWork();
    void OnOwnerQueueGone();

    Thread* owner_;
    Worker worker_;
    std::recursive_mutex lock_;  // guards the fields below and owner_
    SignalThreadState state_ = STATE_INIT;
    int references_ = 1;
};

}  // namespace talk_base
