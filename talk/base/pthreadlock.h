#pragma once
// Holds a pthread mutex for one scope. For the locks that must be usable
// before any static initialiser runs and after every static destructor
// (constant-initialised pthread mutexes), where std::lock_guard over a
// std::recursive_mutex cannot serve.
#include <pthread.h>

namespace talk_base {

class PthreadLock {
public:
    explicit PthreadLock(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
    ~PthreadLock() { pthread_mutex_unlock(mutex_); }
    PthreadLock(const PthreadLock&) = delete;
    PthreadLock& operator=(const PthreadLock&) = delete;

private:
    pthread_mutex_t* mutex_;
};

}  // namespace talk_base
