#include "talk/base/qmklogger.h"

#include <time.h>

#include <cstring>

#include "talk/base/logging.h"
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

void QMKLogger::LimitFileSize(size_t limit) {
    std::lock_guard<std::mutex> lock(limit_mutex_);
    limit_ = limit;
}

bool QMKLogger::OpenFile(const std::string& path, const char* mode, int* error) {
    std::lock_guard<std::mutex> lock(limit_mutex_);
    taken_ = 0;
    limit_line_written_ = false;
    return FifoBuffer::OpenFile(path, mode, error);
}

std::string QMKLogger::LimitReachedText(size_t limit) {
    return "Log file reached its size limit of " + std::to_string(limit) + " bytes; later lines are dropped";
}

IoResult QMKLogger::WriteBytes(const void* data, size_t length, size_t* written, int* error) {
    std::lock_guard<std::mutex> lock(limit_mutex_);
    const size_t left = limit_ > taken_ + kLimitLineRoom ? limit_ - taken_ - kLimitLineRoom : 0;
    if (limit_ == 0 || (!limit_line_written_ && length <= left)) {
        size_t copied = 0;
        const IoResult result = FifoBuffer::WriteBytes(data, length, &copied, error);
        if (result == IO_OK) taken_ += copied;
        if (written) *written = result == IO_OK ? copied : 0;
        return result;
    }
    // Tried again with each dropped line while the ring is full.
    if (!limit_line_written_) limit_line_written_ = WriteLimitLine();
    if (written) *written = 0;
    return IO_END;
}

bool QMKLogger::WriteLimitLine() {
    const std::string line = LogEntry::FormatLine(__FILE__, __LINE__, LS_WARNING, LimitReachedText(limit_));
    // A limit smaller than its own line gets no line.
    if (taken_ + line.size() > limit_) return true;
    size_t copied = 0;
    if (FifoBuffer::WriteBytes(line.data(), line.size(), &copied, nullptr) != IO_OK) return false;
    taken_ += copied;
    return true;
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
