/*
 * Keeps the process-wide list of message queues and lets a dying MessageHandler purge its messages
 * from each of them. Join and Leave change the list under the registry's pthread lock;
 * PurgeHandler gathers the removed messages under that lock and deletes their payloads after it is
 * released.
 */
#include "talk/base/queueregistry.h"

#include <algorithm>
#include <list>

#include "talk/base/messagequeue.h"
#include "talk/base/pthreadlock.h"

namespace talk_base {

namespace {

// Constant-initialised: valid before any static initialiser runs, and never
// destroyed.
QueueRegistry g_registry;

}  // namespace

QueueRegistry* QueueRegistry::Shared() { return &g_registry; }

void QueueRegistry::Join(MessageQueue* queue) {
    PthreadLock hold(&lock_);
    if (!queues_) queues_ = new std::vector<MessageQueue*>;
    queues_->push_back(queue);
}

void QueueRegistry::Leave(MessageQueue* queue) {
    PthreadLock hold(&lock_);
    if (!queues_) return;
    // Only the first match is removed, so a queue that joined twice stays listed until it leaves
    // twice.
    auto it = std::find(queues_->begin(), queues_->end(), queue);
    if (it != queues_->end()) queues_->erase(it);
    if (queues_->empty()) {
        delete queues_;
        queues_ = nullptr;
    }
}

void QueueRegistry::PurgeHandler(MessageHandler* handler) {
    std::list<QueuedMessage> removed;
    {
        PthreadLock hold(&lock_);
        if (queues_) {
            for (MessageQueue* queue : *queues_) queue->Purge(handler, kAnyMessageId, &removed);
        }
    }
    for (QueuedMessage& msg : removed) delete msg.data;
}

MessageHandler::~MessageHandler() { QueueRegistry::Shared()->PurgeHandler(this); }

}  // namespace talk_base
