#pragma once
// A queue of messages for handlers: immediate messages in arrival order,
// delayed ones in order of their due time. Any thread may post; the owning
// thread takes messages out with Get, which sleeps in the queue's socket
// server until a message is due or the server is woken, and hands each one
// to its handler with Deliver.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "talk/base/messagehandler.h"
#include "talk/base/sigslot.h"

namespace talk_base {

class SocketServer;

struct DelayedEntry {
    int32_t delay;      // as given when posted
    uint32_t trigger;   // millisecond time at which it becomes due
    uint32_t sequence;  // the queue's counter when posted: equal triggers leave in posting order
    QueuedMessage message;
};

class MessageQueue {
public:
    // With a null server the queue makes (and owns) a PhysicalSocketServer.
    explicit MessageQueue(SocketServer* server = nullptr);
    virtual ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Null: back to the queue's own server.
    void UseServer(SocketServer* server);

    virtual void RequestQuit();
    virtual bool QuitRequested();
    virtual void ResetQuit();

    // The next message (wait_ms -1: without limit). False when quitting and
    // nothing is left, when the time ran out, or when the server's wait
    // failed.
    virtual bool Get(QueuedMessage* out, int32_t wait_ms = -1, bool process_io = true);
    // Like Get, but the message stays first in line for the next Get.
    virtual bool PeekNext(QueuedMessage* out, int32_t wait_ms = 0);

    // Posting takes ownership of data. A post to a quitting queue is dropped
    // and its payload deleted.
    virtual void Enqueue(MessageHandler* handler, uint32_t id = 0, MessageData* data = nullptr,
                         bool time_sensitive = false);
    virtual void EnqueueAfter(int32_t delay_ms, MessageHandler* handler, uint32_t id = 0,
                              MessageData* data = nullptr);
    virtual void EnqueueAt(uint32_t time_ms, MessageHandler* handler, uint32_t id = 0,
                           MessageData* data = nullptr);

    // Removes the messages of handler (null: any) with id (kAnyMessageId:
    // any). Their payloads go to removed when given, else they are deleted.
    virtual void Purge(MessageHandler* handler, uint32_t id = kAnyMessageId,
                       std::list<QueuedMessage>* removed = nullptr);

    // Hands the message to its handler; the payload is the handler's.
    virtual void Deliver(QueuedMessage* msg);
    virtual void RunPendingSends();
    // 0: a message is ready; -1: nothing queued; else ms until the next one.
    virtual int32_t NextDelay();

    sigslot::signal0<> DestroyedSignal;

    // A message sent while a time-sensitive message is this late is logged.
    static constexpr int32_t kMaxLatenessMs = 150;

protected:
    // Joins the queue registry on the first post. Called before the queue's
    // lock is taken, so that the registry's lock is never wanted while a
    // queue's lock is held (a dying handler takes them the other way round).
    void JoinRegistry();
    bool IsRegistered() const { return registered_; }
    // Leaves the queue registry; true when the queue had joined it. Once it
    // returns, no purge of a dying handler reaches this queue any more.
    bool LeaveRegistry();
    // False (and the payload deleted) while quitting; else joins the registry.
    bool AcceptPost(MessageData* data);
    void InsertDelayed(int32_t delay_ms, uint32_t trigger, MessageHandler* handler, uint32_t id,
                       MessageData* data);
    static bool Matches(const QueuedMessage& msg, MessageHandler* handler, uint32_t id);
    // Payloads are deleted outside the queue's lock: a payload's destructor
    // may log, and logging posts to a queue.
    static void DeletePayloads(std::list<QueuedMessage>& messages);

    SocketServer* server_;
    std::recursive_mutex lock_;  // guards the list, the heap, the counter and the kept message

private:
    // Moves the matching messages into removed (under the lock).
    void TakeMatching(MessageHandler* handler, uint32_t id, std::list<QueuedMessage>* removed);

    std::unique_ptr<SocketServer> own_server_;
    std::atomic<bool> quitting_{false};
    bool peek_kept_ = false;
    QueuedMessage kept_;
    std::once_flag join_once_;
    std::atomic<bool> registered_{false};
    std::list<QueuedMessage> immediate_;
    std::vector<DelayedEntry> delayed_;  // a binary heap, earliest trigger first
    uint32_t sequence_ = 0;
};

}  // namespace talk_base
