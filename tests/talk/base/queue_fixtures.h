#pragma once
// Payloads that count their deaths and handlers that record what they get,
// for the message queue and thread tests.
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "talk/base/messagehandler.h"
#include "talk/base/messagequeue.h"

namespace testsupport {

class CountedData : public talk_base::MessageData {
public:
    CountedData(int value, std::atomic<int>* deaths) : value(value), deaths_(deaths) {}
    ~CountedData() override { ++*deaths_; }
    const int value;

private:
    std::atomic<int>* deaths_;
};

// Records {id, payload value (-1 without one)} and consumes the payload, as
// a handler must.
class RecordingHandler : public talk_base::MessageHandler {
public:
    using Entry = std::pair<uint32_t, int>;

    void HandleMessage(talk_base::QueuedMessage* msg) override {
        auto* counted = dynamic_cast<CountedData*>(msg->data);
        {
            std::lock_guard<std::mutex> hold(lock_);
            got_.emplace_back(msg->id, counted ? counted->value : -1);
        }
        delete msg->data;
    }
    std::vector<Entry> got() {
        std::lock_guard<std::mutex> hold(lock_);
        return got_;
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(lock_);
        return got_.size();
    }

private:
    std::mutex lock_;
    std::vector<Entry> got_;
};

// Takes and delivers everything that is ready now.
inline void DrainReady(talk_base::MessageQueue& queue) {
    talk_base::QueuedMessage msg;
    while (queue.Get(&msg, 0)) queue.Deliver(&msg);
}

}  // namespace testsupport
