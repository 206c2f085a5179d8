/*
 * Carries out SignalThread's lifetime rules: each public call runs inside a Guard holding the
 * recursive lock and one reference, and the object is deleted only when a Guard's exit takes the
 * count to zero. The worker runs Work, then posts the done message to the owner, where
 * HandleMessage settles the state, halts the worker and emits WorkDoneSignal.
 */
#include "talk/base/signalthread.h"

#include "talk/base/logging.h"

namespace talk_base {

namespace {

constexpr uint32_t kWorkDoneMessageId = 0;

}  // namespace

class SignalThread::Guard {
public:
    explicit Guard(SignalThread* thread) : thread_(thread) {
        thread_->lock_.lock();
        ++thread_->references_;
    }
    ~Guard() {
        // LetGo, Discard and HandleMessage drop the object's own reference under the guard's: from
        // 1, a Guard makes 2, LetGo makes 1, and this exit makes 0 and deletes. The lock is
        // released first because it is a member of the deleted object.
        const bool last = --thread_->references_ == 0;
        thread_->lock_.unlock();
        if (last) delete thread_;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    SignalThread* thread_;
};

bool SignalThread::Worker::Loop() {
    parent_->RunWork();
    return false;
}

SignalThread::SignalThread() : owner_(Thread::Current()), worker_(this) {
    Guard guard(this);
    worker_.SetDisplayName("SignalThread", this);
    if (owner_) {
        owner_->DestroyedSignal.Connect(this, &SignalThread::OnOwnerQueueGone);
    } else {
        LOG(LS_ERROR) << "SignalThread made on a thread without a Thread: it cannot report";
    }
}

SignalThread::~SignalThread() {
    // The worker may still be on its way out of RunWork, which takes the
    // lock: it must be gone before the lock is.
    worker_.Halt();
}

void SignalThread::SetWorkerName(const std::string& name, const void* object) {
    Guard guard(this);
    worker_.SetDisplayName(name, object);
}

void SignalThread::SetWorkerPriority(ThreadPriority priority) {
    Guard guard(this);
    worker_.SetSchedPriority(priority);
}

void SignalThread::Begin() {
    Guard guard(this);
    if (state_ != STATE_INIT && state_ != STATE_COMPLETE) return;
    if (!owner_) {
        LOG(LS_ERROR) << "SignalThread::Begin without an owner thread to report to";
        return;
    }
    state_ = STATE_RUNNING;
    WorkStarting();
    // A worker that ran before was told to quit: it must start afresh.
    worker_.ResetQuit();
    worker_.Launch();
}

void SignalThread::LetGo() {
    Guard guard(this);
    if (state_ == STATE_COMPLETE) {
        --references_;
    } else if (state_ == STATE_RUNNING) {
        state_ = STATE_RELEASING;
    }
}

void SignalThread::Discard(bool wait) {
    Guard guard(this);
    switch (state_) {
        case STATE_INIT:
        case STATE_COMPLETE:
            --references_;
            break;
        case STATE_RUNNING:
        case STATE_RELEASING:
            state_ = STATE_STOPPING;
            worker_.RequestQuit();
            WorkStopping();
            if (wait) {
                // The worker takes the lock to report its end.
                lock_.unlock();
                worker_.Halt();
                lock_.lock();
                --references_;
            }
            break;
        case STATE_STOPPING:
            break;
    }
}

bool SignalThread::ShouldContinue() {
    Guard guard(this);
    return worker_.PumpMessages(0);
}

SignalThreadState SignalThread::state() {
    Guard guard(this);
    return state_;
}

void SignalThread::RunWork() {
    Work();
    // Work runs unlocked, so owner calls are not held up for its length; this Guard keeps the
    // object alive while posting.
    Guard guard(this);
    if (owner_) owner_->Enqueue(this, kWorkDoneMessageId, nullptr, false);
}

void SignalThread::HandleMessage(QueuedMessage* message) {
    delete message->data;
    message->data = nullptr;
    if (message->id != kWorkDoneMessageId) return;
    Guard guard(this);
    WorkFinished();
    // Let go (RELEASING) or discarded (STOPPING) while running, the object drops its own reference
    // here and dies with this guard; only a discarded one skips the halt and the signal.
    bool doomed = false;
    if (state_ == STATE_RUNNING) {
        state_ = STATE_COMPLETE;
    } else {
        doomed = true;
    }
    if (state_ != STATE_STOPPING) {
        worker_.Halt();
        WorkDoneSignal.Emit(this);
    }
    if (doomed) --references_;
}

void SignalThread::OnOwnerQueueGone() {
    Guard guard(this);
    // Later, RunWork posts nothing and Begin refuses to start.
    owner_ = nullptr;
}

}  // namespace talk_base
