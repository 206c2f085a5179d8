#include "talk/base/threadregistry.h"

#include <algorithm>
#include <atomic>

#include "talk/base/logging.h"
#include "talk/base/pthreadlock.h"
#include "talk/base/thread.h"

namespace talk_base {

namespace {

// Constant-initialised: valid before any static initialiser runs, and never
// destroyed.
ThreadRegistry g_registry;

pthread_key_t g_current_key;
std::atomic<bool> g_key_made{false};

}  // namespace

ThreadRegistry* ThreadRegistry::Shared() { return &g_registry; }

void ThreadRegistry::Enroll(Thread* thread) {
    PthreadLock hold(&lock_);
    if (!threads_) threads_ = new std::vector<Thread*>;
    threads_->push_back(thread);
}

void ThreadRegistry::Withdraw(Thread* thread) {
    PthreadLock hold(&lock_);
    if (!threads_) return;
    threads_->erase(std::remove(threads_->begin(), threads_->end(), thread), threads_->end());
    if (threads_->empty()) {
        delete threads_;
        threads_ = nullptr;
    }
}

void ThreadRegistry::HaltAll() {
    PthreadLock hold(&lock_);
    if (!threads_) return;
    for (Thread* thread : *threads_) thread->Halt();
}

Thread* ThreadRegistry::AdoptCallingThread() {
    if (!g_key_made) return nullptr;
    if (Thread* current = Thread::Current()) return current;
    Thread* wrapper = new Thread;
    wrapper->WrapCurrent();
    return wrapper;
}

void ThreadRegistry::DropCallingThread() {
    Thread* current = Thread::Current();
    if (!current || current->IsOwned()) return;
    current->UnwrapCurrent();
    delete current;
}

bool ThreadRegistry::CurrentKey(pthread_key_t* key) {
    if (!g_key_made.load(std::memory_order_acquire)) return false;
    *key = g_current_key;
    return true;
}

namespace {

// While the library loads, after the signal pipe and before the logging
// globals: makes the key of Thread::Current and wraps the loading thread.
// At exit or unload, after the logging globals are gone and before the
// signal pipe closes: drops the wrapper, then deletes the key.
struct LoadingThreadWrapper {
    LoadingThreadWrapper() {
        if (pthread_key_create(&g_current_key, nullptr) == 0) {
            g_key_made.store(true, std::memory_order_release);
        } else {
            LOG(LS_ERROR) << "No thread-specific key left: no thread has a Current";
        }
        wrapper = ThreadRegistry::AdoptCallingThread();
    }
    ~LoadingThreadWrapper() {
        ThreadRegistry::DropCallingThread();
        if (g_key_made.exchange(false)) pthread_key_delete(g_current_key);
    }
    Thread* wrapper;
};
__attribute__((init_priority(102))) LoadingThreadWrapper g_loading_thread;

}  // namespace

}  // namespace talk_base
