#include "talk/base/thread.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

#include <memory>
#include <mutex>

#include "talk/base/logging.h"
#include "talk/base/socketserver.h"
#include "talk/base/stringutils.h"
#include "talk/base/threadregistry.h"
#include "talk/base/timeutils.h"

namespace talk_base {

Thread::Thread(SocketServer* server) : MessageQueue(server) {
    ThreadRegistry::Shared()->Enroll(this);
    SetDisplayName("Thread", this);
}

Thread::~Thread() {
    const bool on_own_thread = OnOwnThread();
    if (on_own_thread) {
        // A handler deletes the Thread it runs on: the loops that deliver to
        // it must not look at it again once the handler returns.
        for (PumpFrame* frame = pump_frames_; frame; frame = frame->outer) frame->alive = false;
    }
    if (on_own_thread && owned_) {
        // It cannot join itself; detached, it ends when its loop returns.
        LOG(LS_ERROR) << "Thread deleted on its own thread: detached, not joined";
        RequestQuit();
        pthread_detach(handle_);
        started_ = false;
    } else {
        Halt();
    }
    // Out of the queue registry before any member goes: a thread that purges
    // a dying handler must never reach this queue half destroyed.
    if (LeaveRegistry()) Purge(nullptr, kAnyMessageId, nullptr);
    ThreadRegistry::Shared()->Withdraw(this);
}

Thread* Thread::Current() {
    pthread_key_t key;
    return ThreadRegistry::CurrentKey(&key) ? static_cast<Thread*>(pthread_getspecific(key)) : nullptr;
}

void Thread::SetCurrent(Thread* thread) {
    pthread_key_t key;
    if (ThreadRegistry::CurrentKey(&key)) pthread_setspecific(key, thread);
}

bool Thread::SetSchedPriority(ThreadPriority priority) {
    if (started_) return false;
    priority_ = priority;
    return true;
}

bool Thread::SetDisplayName(const std::string& name, const void* object) {
    if (started_) return false;
    name_ = name;
    if (object) {
        char suffix[16];
        FormatInto(suffix, sizeof suffix, " 0x%p", object);
        name_ += suffix;
    }
    return true;
}

bool Thread::Launch(Runnable* runnable) {
    if (!owned_ || started_) return false;

    auto* record = new StartRecord{this, runnable};
    const int error = CreateWithPriority(record);
    if (error != 0) {
        LOG_AT("thread", 285, LS_ERROR) << "Unable to create pthread, error " << error;
        delete record;
        return false;
    }
    started_ = true;
    return true;
}

int Thread::CreateWithPriority(StartRecord* record) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    bool scheduled = false;
    if (priority_ == PRIORITY_IDLE) {
        LOG_AT("thread", 260, LS_WARNING) << "PRIORITY_IDLE not supported";
    } else if (priority_ != PRIORITY_REGULAR) {
        // Policy and priority only count with explicit scheduling: by
        // default a new thread takes its creator's.
        scheduled = pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) == 0;
        if (pthread_attr_setschedpolicy(&attr, SCHED_RR) != 0) {
            LOG_AT("thread", 264, LS_ERROR) << "pthread_attr_setschedpolicy";
            scheduled = false;
        }
        sched_param param;
        if (pthread_attr_getschedparam(&attr, &param) != 0) {
            LOG_AT("thread", 268, LS_ERROR) << "pthread_attr_getschedparam";
            scheduled = false;
        } else {
            param.sched_priority = priority_ == PRIORITY_TOP ? 6 : 4;
            if (pthread_attr_setschedparam(&attr, &param) != 0) {
                LOG_AT("thread", 278, LS_ERROR) << "pthread_attr_setschedparam";
                scheduled = false;
            }
        }
        // Whatever could not be set up is not asked for: the thread is
        // created all the same, with its creator's scheduling.
        if (!scheduled) pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
    }
    int error = pthread_create(&handle_, &attr, &Thread::EntryPoint, record);
    pthread_attr_destroy(&attr);
    if (error == EPERM && scheduled) {
        // The system does not let this process have that scheduling: the
        // parameter is refused, and the thread runs with the default one.
        LOG_AT("thread", 278, LS_ERROR) << "pthread_attr_setschedparam";
        error = pthread_create(&handle_, nullptr, &Thread::EntryPoint, record);
    }
    return error;
}

void* Thread::EntryPoint(void* raw) {
    std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(raw));
    SetCurrent(record->thread);
    if (record->runnable)
        record->runnable->Run(record->thread);
    else
        record->thread->Loop();
    return nullptr;
}

void Thread::Halt() {
    RequestQuit();
    WaitForExit();
    if (started_) return;
    // Nothing runs this queue's sends any more; a sender that came after
    // the loop's last look would otherwise wait for ever.
    std::list<QueuedMessage> released;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        ReleaseSends(nullptr, kAnyMessageId, &released);
    }
    DeletePayloads(released);
}

bool Thread::Loop() { return PumpMessages(-1); }

bool Thread::PumpMessages(int32_t ms) {
    const uint32_t end = ms != -1 ? MsAfter(ms) : 0;
    int32_t next_wait = ms;
    PumpFrame frame{true, pump_frames_};
    pump_frames_ = &frame;
    while (true) {
        QueuedMessage msg;
        if (!Get(&msg, next_wait, true)) break;
        Deliver(&msg);
        if (!frame.alive) return true;  // the handler deleted this Thread
        if (ms != -1) {
            next_wait = MsBetween(end, NowMs());
            if (next_wait < 0) {
                pump_frames_ = frame.outer;
                return true;
            }
        }
    }
    pump_frames_ = frame.outer;
    return !QuitRequested();
}

void Thread::WaitForExit() {
    if (!started_ || !owned_) return;
    if (OnOwnThread()) {
        // A thread cannot join itself, and it still runs: it stays started.
        LOG(LS_ERROR) << "WaitForExit called on the thread itself: not joined";
        return;
    }
    pthread_join(handle_, nullptr);
    started_ = false;
}

bool Thread::OnOwnThread() const { return started_ && pthread_equal(handle_, pthread_self()); }

void Thread::CallSync(MessageHandler* handler, uint32_t id, MessageData* data) {
    if (QuitRequested()) {
        delete data;  // dropped: nobody else will ever see it
        return;
    }
    QueuedMessage msg;
    msg.handler = handler;
    msg.id = id;
    msg.data = data;

    Thread* sender = Current();
    if (sender == this) {
        handler->HandleMessage(&msg);
        return;
    }
    std::unique_ptr<AutoThread> stand_in;
    if (!sender) {
        stand_in.reset(new AutoThread);
        sender = stand_in.get();
    }

    std::atomic<bool> done{false};
    JoinRegistry();
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // Looked at again under the lock: a Halt that has joined the thread
        // releases the sends it finds under this lock, and none may come
        // after it.
        if (QuitRequested()) {
            done = true;
        } else {
            sends_.push_back(PendingSend{sender, msg, &done});
            has_sends_ = true;
        }
    }
    if (done) {
        delete data;
        return;
    }
    server_->Interrupt();

    if (!done) {
        do {
            sender->RunPendingSends();
            sender->server_->WaitForEvents(-1, false);
        } while (!done);
        // A wake-up for the sender's own queue that this wait consumed.
        sender->server_->Interrupt();
    }
    // The target sets done and wakes the sender under its lock: once the
    // lock is free again it no longer touches the sender (which may be the
    // stand-in, about to die).
    std::lock_guard<std::recursive_mutex> barrier(lock_);
}

void Thread::RunPendingSends() {
    if (!has_sends_) return;
    std::unique_lock<std::recursive_mutex> hold(lock_);
    while (!sends_.empty()) {
        PendingSend send = sends_.front();
        sends_.pop_front();
        hold.unlock();
        send.message.handler->HandleMessage(&send.message);
        hold.lock();
        *send.done = true;
        send.sender->server_->Interrupt();
    }
    has_sends_ = false;
}

void Thread::ReleaseSends(MessageHandler* handler, uint32_t id, std::list<QueuedMessage>* into) {
    for (auto it = sends_.begin(); it != sends_.end();) {
        if (!Matches(it->message, handler, id)) {
            ++it;
            continue;
        }
        into->push_back(it->message);
        *it->done = true;
        it->sender->server_->Interrupt();
        it = sends_.erase(it);
    }
}

void Thread::Purge(MessageHandler* handler, uint32_t id, std::list<QueuedMessage>* removed) {
    std::list<QueuedMessage> doomed;
    std::list<QueuedMessage>* into = removed ? removed : &doomed;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        ReleaseSends(handler, id, into);
    }
    MessageQueue::Purge(handler, id, into);
    DeletePayloads(doomed);
}

bool Thread::WrapCurrent() {
    if (started_) return false;
    handle_ = pthread_self();
    owned_ = false;
    started_ = true;
    SetCurrent(this);
    return true;
}

void Thread::UnwrapCurrent() {
    SetCurrent(nullptr);
    started_ = false;
}

bool Thread::PauseMs(int32_t ms) {
    timespec request;
    request.tv_sec = ms / 1000;
    request.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    if (nanosleep(&request, nullptr) == 0) return true;
    LOG_AT_ERRNO("thread", 183, LS_WARNING) << "nanosleep() returning early";
    return false;
}

AutoThread::AutoThread(SocketServer* server) : Thread(server) {
    if (!Current()) SetCurrent(this);
}

AutoThread::~AutoThread() {
    if (Current() == this) SetCurrent(nullptr);
}

}  // namespace talk_base
