#pragma once
// Every live Thread, the wrapper of the thread that loaded the library, and
// the thread-specific key through which each operating-system thread finds
// its Thread (Thread::Current).
//
// The key is made while the library loads and deleted when it is unloaded
// (or the process exits): a library loaded and unloaded again and again
// must not use up the process's keys. When no key can be made, no thread
// has a Current, and the loading thread gets no wrapper.
//
// The registry's lock is constant-initialised and never destroyed, so a
// Thread that dies late during exit still finds it; its list is freed
// whenever the last Thread leaves.
#include <pthread.h>

#include <vector>

namespace talk_base {

class Thread;

class ThreadRegistry {
public:
    static ThreadRegistry* Shared();

    void Enroll(Thread* thread);
    void Withdraw(Thread* thread);
    void HaltAll();

    // Current of the calling thread, made (and wrapping it) when it had
    // none; null when there is no key.
    static Thread* AdoptCallingThread();
    // Deletes the calling thread's wrapper, when it has one.
    static void DropCallingThread();

    // The key of Thread::Current; false while there is none.
    static bool CurrentKey(pthread_key_t* key);

    constexpr ThreadRegistry() = default;

private:
    pthread_mutex_t lock_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    std::vector<Thread*>* threads_ = nullptr;  // made by the first Enroll
};

}  // namespace talk_base
