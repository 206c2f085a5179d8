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

namespace {

// Made on first use and kept for the life of the process: threads that still
// run while the process exits may ask for their Current.
pthread_key_t CurrentKey() {
    static const pthread_key_t key = [] {
        pthread_key_t made;
        pthread_key_create(&made, nullptr);
        return made;
    }();
    return key;
}

}  // namespace

Thread::Thread(SocketServer* server) : MessageQueue(server) {
    ThreadRegistry::Shared()->Enroll(this);
    SetDisplayName("Thread", this);
}

Thread::~Thread() {
    Halt();
    if (IsRegistered()) Purge(nullptr, kAnyMessageId, nullptr);
    ThreadRegistry::Shared()->Withdraw(this);
}

Thread* Thread::Current() { return static_cast<Thread*>(pthread_getspecific(CurrentKey())); }

void Thread::SetCurrent(Thread* thread) { pthread_setspecific(CurrentKey(), thread); }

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
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (priority_ == PRIORITY_IDLE) {
        LOG_AT("thread", 260, LS_WARNING) << "PRIORITY_IDLE not supported";
    } else if (priority_ != PRIORITY_REGULAR) {
        if (pthread_attr_setschedpolicy(&attr, SCHED_RR) != 0) {
            LOG_AT("thread", 264, LS_ERROR) << "pthread_attr_setschedpolicy";
        }
        sched_param param;
        if (pthread_attr_getschedparam(&attr, &param) != 0) {
            LOG_AT("thread", 268, LS_ERROR) << "pthread_attr_getschedparam";
        } else {
            param.sched_priority = priority_ == PRIORITY_TOP ? 6 : 4;
            if (pthread_attr_setschedparam(&attr, &param) != 0) {
                LOG_AT("thread", 278, LS_ERROR) << "pthread_attr_setschedparam";
            }
        }
    }
    const int error = pthread_create(&handle_, &attr, &Thread::EntryPoint, record);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        LOG_AT("thread", 285, LS_ERROR) << "Unable to create pthread, error " << error;
        delete record;
        return false;
    }
    started_ = true;
    return true;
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
}

bool Thread::Loop() { return PumpMessages(-1); }

bool Thread::PumpMessages(int32_t ms) {
    const uint32_t end = ms != -1 ? MsAfter(ms) : 0;
    int32_t next_wait = ms;
    while (true) {
        QueuedMessage msg;
        if (!Get(&msg, next_wait, true)) return !QuitRequested();
        Deliver(&msg);
        if (ms != -1) {
            next_wait = MsBetween(end, NowMs());
            if (next_wait < 0) return true;
        }
    }
}

void Thread::WaitForExit() {
    if (!started_ || !owned_) return;
    if (pthread_equal(handle_, pthread_self())) return;  // a thread cannot join itself
    pthread_join(handle_, nullptr);
    started_ = false;
}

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
        sends_.push_back(PendingSend{sender, msg, &done});
        has_sends_ = true;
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

void Thread::Purge(MessageHandler* handler, uint32_t id, std::list<QueuedMessage>* removed) {
    std::list<QueuedMessage> doomed;
    std::list<QueuedMessage>* into = removed ? removed : &doomed;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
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
