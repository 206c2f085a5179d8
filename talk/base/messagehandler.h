#pragma once
// What travels through a message queue: the handler that receives a message,
// the payload base, and the record the handler is given.
#include <cstdint>

namespace talk_base {

// Base of every payload. The poster makes it with new; whoever consumes the
// message deletes it (as a rule the handler).
class MessageData {
public:
    virtual ~MessageData() = default;
};

template <class T>
class TypedMessageData : public MessageData {
public:
    explicit TypedMessageData(const T& value) : value_(value) {}
    const T& data() const { return value_; }
    T& data() { return value_; }

private:
    T value_;
};

// A posted stream event: the events and the error.
class PostEventData : public MessageData {
public:
    PostEventData(int events, int error) : events(events), error(error) {}
    int events;
    int error;
};

// Ids with a meaning of their own.
constexpr uint32_t kAnyMessageId = 0xFFFFFFFFu;      // any id, in purges
constexpr uint32_t kDisposeMessageId = 0xFFFFFFFEu;  // payload deleted, never delivered

class MessageHandler;

struct QueuedMessage {
    MessageHandler* handler = nullptr;  // not owned
    uint32_t id = 0;
    MessageData* data = nullptr;  // owned by the message until consumed
    // 0 when not time-sensitive; else the millisecond time by which it should
    // have been taken out.
    uint32_t time_stamp = 0;
};

class MessageHandler {
public:
    // Purges every message addressed to this handler from every queue that
    // has been posted to, deleting their payloads.
    virtual ~MessageHandler();
    virtual void HandleMessage(QueuedMessage* msg) = 0;
};

}  // namespace talk_base
