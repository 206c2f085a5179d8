#include "talk/base/threadregistry.h"

#include <algorithm>

#include "talk/base/thread.h"

namespace talk_base {

ThreadRegistry* ThreadRegistry::Shared() {
    // Deliberately never freed (see the header).
    static ThreadRegistry* const registry = new ThreadRegistry;
    return registry;
}

void ThreadRegistry::Enroll(Thread* thread) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    threads_.push_back(thread);
}

void ThreadRegistry::Withdraw(Thread* thread) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
}

void ThreadRegistry::HaltAll() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (Thread* thread : threads_) thread->Halt();
}

Thread* ThreadRegistry::AdoptCallingThread() {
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

namespace {

// Wraps the loading thread while the library loads, after the signal pipe
// and before the logging globals, and drops the wrapper at exit, after the
// logging globals are gone and before the signal pipe closes.
struct LoadingThreadWrapper {
    LoadingThreadWrapper() : wrapper(ThreadRegistry::AdoptCallingThread()) {}
    ~LoadingThreadWrapper() { ThreadRegistry::DropCallingThread(); }
    Thread* wrapper;
};
__attribute__((init_priority(102))) LoadingThreadWrapper g_loading_thread;

}  // namespace

}  // namespace talk_base
