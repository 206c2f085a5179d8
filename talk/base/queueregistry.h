#pragma once
// The process-wide list of message queues that have been posted to, so that
// a dying message handler can take its pending messages out of all of them.
//
// The registry's lock is constant-initialised and never destroyed: a
// handler may die while the process exits, after every other global is
// gone, or on one thread while another thread's queue leaves; either must
// still find it. Its list is freed whenever the last queue leaves, so that
// nothing of it outlives an unloaded library.
#include <pthread.h>

#include <vector>

namespace talk_base {

class MessageHandler;
class MessageQueue;

class QueueRegistry {
public:
    static QueueRegistry* Shared();

    void Join(MessageQueue* queue);
    void Leave(MessageQueue* queue);
    // Removes the handler's messages from every registered queue and deletes
    // their payloads (outside the registry's lock: a payload's destructor
    // may log or post).
    void PurgeHandler(MessageHandler* handler);

    constexpr QueueRegistry() = default;

private:
    pthread_mutex_t lock_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    std::vector<MessageQueue*>* queues_ = nullptr;  // made by the first Join
};

}  // namespace talk_base
