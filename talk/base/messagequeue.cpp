/*
 * Implements the queue around two stores under lock_: immediate_ in arrival order, and delayed_ as
 * a heap ordered by trigger, then sequence. Each post interrupts the socket server, so a Get
 * waiting there wakes up. Get moves due delayed entries into immediate_ and hands back the front
 * one; otherwise it waits for the nearer of the next due time and its own limit. PeekNext parks a
 * message in kept_, which the next Get returns first and Purge also searches. The first accepted
 * post joins the shared QueueRegistry, and the destructor leaves it and purges what remains.
 */
#include "talk/base/messagequeue.h"

#include <algorithm>

#include "talk/base/logging.h"
#include "talk/base/physicalsocketserver.h"
#include "talk/base/queueregistry.h"
#include "talk/base/timeutils.h"

namespace talk_base {

namespace {

// Heap order for std::push_heap & co. (a max-heap): "less" means "leaves
// later". Triggers are compared as plain numbers.
bool LeavesLater(const DelayedEntry& a, const DelayedEntry& b) {
    // The earlier trigger ranks higher in the max-heap, so delayed_.front() is the earliest: with
    // triggers 500 and 300, the 300 entry is first.
    if (a.trigger != b.trigger) return a.trigger > b.trigger;
    // For equal triggers the lower sequence, the earlier post, comes first.
    return a.sequence > b.sequence;
}

}  // namespace

MessageQueue::MessageQueue(SocketServer* server) : server_(server) {
    if (!server_) {
        own_server_.reset(new PhysicalSocketServer);
        server_ = own_server_.get();
    }
    server_->BindQueue(this);
}

MessageQueue::~MessageQueue() {
    DestroyedSignal.Emit();
    // Only a post joins the registry, so a queue that never joined holds no messages and needs no
    // purge.
    if (LeaveRegistry()) MessageQueue::Purge(nullptr, kAnyMessageId, nullptr);
    server_->BindQueue(nullptr);
}

void MessageQueue::UseServer(SocketServer* server) {
    server_ = server ? server : own_server_.get();
    server_->BindQueue(this);
}

void MessageQueue::RequestQuit() {
    quitting_ = true;
    server_->Interrupt();
}

bool MessageQueue::QuitRequested() { return quitting_; }

void MessageQueue::ResetQuit() { quitting_ = false; }

bool MessageQueue::Get(QueuedMessage* out, int32_t wait_ms, bool process_io) {
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // A message parked by PeekNext is returned at once, without waiting, and is no longer
        // kept.
        if (peek_kept_) {
            *out = kept_;
            peek_kept_ = false;
            return true;
        }
    }

    const uint32_t start = NowMs();
    uint32_t current = start;
    int32_t elapsed = 0;
    while (true) {
        RunPendingSends();

        int32_t next_delay = -1;
        std::unique_lock<std::recursive_mutex> hold(lock_);
        while (!delayed_.empty()) {
            const DelayedEntry& first = delayed_.front();
            // The heap front is the earliest entry, so the first one not yet due ends the scan,
            // and its distance is the longest the wait may last.
            if (IsLaterMs(current, first.trigger)) {
                next_delay = MsBetween(first.trigger, current);
                break;
            }
            // Due entries go behind any messages already in immediate_, in due order.
            immediate_.push_back(first.message);
            std::pop_heap(delayed_.begin(), delayed_.end(), LeavesLater);
            delayed_.pop_back();
        }

        while (!immediate_.empty()) {
            *out = immediate_.front();
            immediate_.pop_front();
            // time_stamp is the post time plus 150 ms. Posted at 1000 (stamp 1150) and taken at
            // 1200, late is 50 and the log says a delay of 200ms. The signed difference still
            // works when the millisecond counter wraps.
            const int32_t late = static_cast<int32_t>(current - out->time_stamp);
            const bool warn = out->time_stamp != 0 && late > 0;
            const bool dispose = out->id == kDisposeMessageId;
            if (!warn && !dispose) return true;

            // The warning and the payload's deletion happen without the
            // queue's lock: logging posts to the logger's queue, whose lock
            // may be wanted by a thread that holds the log's locks.
            hold.unlock();
            if (warn) {
                LOG_AT("messagequeue", 213, LS_WARNING)
                    << "Get" << ": " << "id: " << out->id << "  delay: " << late + kMaxLatenessMs
                    << "ms";
            }
            // A late message that is not a disposal is still returned, after the warning.
            if (!dispose) return true;
            delete out->data;
            out->data = nullptr;
            // Relocked before the list is read again, since other threads may have posted while
            // the lock was released.
            hold.lock();
        }
        hold.unlock();

        // Quitting is checked only once immediate_ is empty, so messages already due are still
        // handed out.
        if (quitting_) return false;

        int32_t wait_time;
        if (wait_ms == -1) {
            wait_time = next_delay;
        } else {
            // Example: wait_ms 100, 40 ms elapsed and the next delayed message due in 20 gives a
            // wait of 20.
            wait_time = std::max<int32_t>(0, wait_ms - elapsed);
            if (next_delay != -1 && next_delay < wait_time) wait_time = next_delay;
        }
        if (!server_->WaitForEvents(wait_time, process_io)) return false;

        current = NowMs();
        elapsed = MsBetween(current, start);
        // Once the limit has passed, the call gives up; messages that came due during the wait are
        // left for the next Get.
        if (wait_ms != -1 && wait_ms <= elapsed) return false;
    }
}

bool MessageQueue::PeekNext(QueuedMessage* out, int32_t wait_ms) {
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (peek_kept_) {
            *out = kept_;
            return true;
        }
    }
    if (!Get(out, wait_ms, true)) return false;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Get has already taken the message out of the lists, so kept_ is now its only record until a
    // Get or Purge takes it.
    kept_ = *out;
    peek_kept_ = true;
    return true;
}

void MessageQueue::Enqueue(MessageHandler* handler, uint32_t id, MessageData* data,
                           bool time_sensitive) {
    if (!AcceptPost(data)) return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    QueuedMessage msg;
    msg.handler = handler;
    msg.id = id;
    msg.data = data;
    // Only a time-sensitive message gets a deadline, 150 ms after posting, and Get warns when it
    // is taken out after that.
    msg.time_stamp = time_sensitive ? NowMs() + kMaxLatenessMs : 0;
    immediate_.push_back(msg);
    server_->Interrupt();
}

void MessageQueue::EnqueueAfter(int32_t delay_ms, MessageHandler* handler, uint32_t id,
                                MessageData* data) {
    InsertDelayed(delay_ms, MsAfter(delay_ms), handler, id, data);
}

void MessageQueue::EnqueueAt(uint32_t time_ms, MessageHandler* handler, uint32_t id,
                             MessageData* data) {
    // A time already past gives a negative delay, while the trigger stays time_ms, so the message
    // is due at once.
    InsertDelayed(MsBetween(time_ms, NowMs()), time_ms, handler, id, data);
}

void MessageQueue::InsertDelayed(int32_t delay_ms, uint32_t trigger, MessageHandler* handler,
                                 uint32_t id, MessageData* data) {
    if (!AcceptPost(data)) return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    DelayedEntry entry;
    entry.delay = delay_ms;
    entry.trigger = trigger;
    // The counter only grows, so among equal triggers the heap releases entries in posting order.
    entry.sequence = sequence_;
    entry.message.handler = handler;
    entry.message.id = id;
    entry.message.data = data;
    delayed_.push_back(entry);
    std::push_heap(delayed_.begin(), delayed_.end(), LeavesLater);
    ++sequence_;
    server_->Interrupt();
}

bool MessageQueue::AcceptPost(MessageData* data) {
    if (quitting_) {
        delete data;  // dropped: nobody else will ever see it
        return false;
    }
    JoinRegistry();
    return true;
}

bool MessageQueue::Matches(const QueuedMessage& msg, MessageHandler* handler, uint32_t id) {
    return (!handler || msg.handler == handler) && (id == kAnyMessageId || msg.id == id);
}

void MessageQueue::DeletePayloads(std::list<QueuedMessage>& messages) {
    for (QueuedMessage& msg : messages) {
        delete msg.data;
        msg.data = nullptr;
    }
}

void MessageQueue::Purge(MessageHandler* handler, uint32_t id, std::list<QueuedMessage>* removed) {
    std::list<QueuedMessage> doomed;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // When removed is given the messages go there and doomed stays empty, so the payloads are
        // not deleted here.
        TakeMatching(handler, id, removed ? removed : &doomed);
    }
    DeletePayloads(doomed);
}

void MessageQueue::TakeMatching(MessageHandler* handler, uint32_t id,
                                std::list<QueuedMessage>* removed) {
    if (peek_kept_ && Matches(kept_, handler, id)) {
        removed->push_back(kept_);
        peek_kept_ = false;
    }
    for (auto it = immediate_.begin(); it != immediate_.end();) {
        // The next position is saved first because splice moves the node into the other list.
        auto next = std::next(it);
        if (Matches(*it, handler, id)) removed->splice(removed->end(), immediate_, it);
        it = next;
    }
    // The stable partition moves the matching entries to the tail but breaks the heap order, hence
    // the make_heap after the erase.
    auto kept_end = std::stable_partition(delayed_.begin(), delayed_.end(),
                                          [&](const DelayedEntry& e) {
                                              return !Matches(e.message, handler, id);
                                          });
    for (auto it = kept_end; it != delayed_.end(); ++it) removed->push_back(it->message);
    delayed_.erase(kept_end, delayed_.end());
    std::make_heap(delayed_.begin(), delayed_.end(), LeavesLater);
}

void MessageQueue::Deliver(QueuedMessage* msg) { msg->handler->HandleMessage(msg); }

void MessageQueue::RunPendingSends() {}

int32_t MessageQueue::NextDelay() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!immediate_.empty()) return 0;
    if (delayed_.empty()) return -1;
    // An overdue message gives 0, not a negative delay.
    return std::max<int32_t>(0, MsBetween(delayed_.front().trigger, NowMs()));
}

bool MessageQueue::LeaveRegistry() {
    // The exchange lets only one caller leave the registry, even if two threads race.
    if (!registered_.exchange(false)) return false;
    QueueRegistry::Shared()->Leave(this);
    return true;
}

void MessageQueue::JoinRegistry() {
    // call_once joins only on the first accepted post; later posts skip this.
    std::call_once(join_once_, [this] {
        QueueRegistry::Shared()->Join(this);
        registered_ = true;
    });
}

}  // namespace talk_base
