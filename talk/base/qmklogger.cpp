#include "talk/base/qmklogger.h"

#include <time.h>

#include <cstring>

#include "talk/base/messagequeue.h"
#include "talk/base/thread.h"

namespace talk_base {

namespace {

// The loop of "LoggerThread". A message loop ends when its wait fails, and
// a logger that stopped draining would silently lose every later line; so
// the loop is entered again until the logger asks its thread to quit, after
// a short pause that keeps a lasting failure from spinning.
class DrainLoop : public Runnable {
public:
    void Run(Thread* thread) override {
        while (!thread->QuitRequested()) {
            if (thread->Loop() && !thread->QuitRequested()) {
                const timespec pause = {0, 10 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
        }
    }
};

DrainLoop g_drain_loop;

}  // namespace

QMKLogger::QMKLogger(size_t ring_length)
    : FifoBuffer(ring_length, this),
      thread_(new Thread(nullptr)),
      scratch_(new char[ring_length > 0 ? ring_length : 1]()),
      scratch_length_(ring_length > 0 ? ring_length : 1) {
    thread_->SetSchedPriority(PRIORITY_REGULAR);
    thread_->SetDisplayName("LoggerThread", this);
    thread_->Launch(&g_drain_loop);
}

QMKLogger::~QMKLogger() {
    // Nothing may post to the thread once it is quitting (such posts would
    // be dropped with their payloads), and the ring must outlive the drain.
    StopNotices();
    thread_->Halt();
    delete thread_;
    thread_ = nullptr;
    DrainRing(false);
    delete[] scratch_;
}

void QMKLogger::NotifyDrain(Thread*, int id, int value) {
    thread_->Enqueue(this, static_cast<uint32_t>(id), new TypedMessageData<int>(value), false);
}

void QMKLogger::HandleMessage(QueuedMessage* message) {
    if (message->id == FIFO_DATA_TO_DRAIN) {
        auto* value = dynamic_cast<TypedMessageData<int>*>(message->data);
        if (value && value->data() == kLookAgain) look_again_pending_ = false;
        // One look of its own at a time: the ring asks for a drain anyway
        // when it fills meanwhile.
        if (DrainRing(true) && !look_again_pending_) {
            look_again_pending_ = true;
            thread_->EnqueueAfter(kLookAgainMs, this, FIFO_DATA_TO_DRAIN,
                                  new TypedMessageData<int>(kLookAgain));
        }
    }
    delete message->data;
}

bool QMKLogger::DrainRing(bool linger) {
    // The scratch buffer keeps its first size when the ring grows later, so
    // a large ring drains in several writes. Only once it has written
    // something does the drain linger: a look that finds nothing ends it.
    bool wrote = false;
    while (PassOldestToFile(scratch_, scratch_length_, linger && wrote)) wrote = true;
    return wrote;
}

void QMKLogger::CloseStream() { CloseFileStream(); }

}  // namespace talk_base
