#pragma once
// Every live Thread, and the wrapper of the thread that loaded the library.
// The registry itself is never destroyed, so a Thread that dies late during
// exit still finds it.
#include <mutex>
#include <vector>

namespace talk_base {

class Thread;

class ThreadRegistry {
public:
    static ThreadRegistry* Shared();

    void Enroll(Thread* thread);
    void Withdraw(Thread* thread);
    void HaltAll();

    // Current of the calling thread, made (and wrapping it) when it had none.
    static Thread* AdoptCallingThread();
    // Deletes the calling thread's wrapper, when it has one.
    static void DropCallingThread();

private:
    ThreadRegistry() = default;

    std::vector<Thread*> threads_;
    std::recursive_mutex lock_;
};

}  // namespace talk_base
