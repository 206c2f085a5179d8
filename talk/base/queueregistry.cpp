#include "talk/base/queueregistry.h"

#include <algorithm>
#include <list>

#include "talk/base/messagequeue.h"

namespace talk_base {

QueueRegistry* QueueRegistry::Shared() {
    // Deliberately never freed (see the header).
    static QueueRegistry* const registry = new QueueRegistry;
    return registry;
}

void QueueRegistry::Join(MessageQueue* queue) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    queues_.push_back(queue);
}

void QueueRegistry::Leave(MessageQueue* queue) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = std::find(queues_.begin(), queues_.end(), queue);
    if (it != queues_.end()) queues_.erase(it);
}

void QueueRegistry::PurgeHandler(MessageHandler* handler) {
    std::list<QueuedMessage> removed;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (MessageQueue* queue : queues_) queue->Purge(handler, kAnyMessageId, &removed);
    }
    for (QueuedMessage& msg : removed) delete msg.data;
}

MessageHandler::~MessageHandler() { QueueRegistry::Shared()->PurgeHandler(this); }

}  // namespace talk_base
