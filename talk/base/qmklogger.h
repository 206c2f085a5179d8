#pragma once
// The log file writer: logging threads put whole lines into a FifoBuffer
// ring under a short lock, and the logger's own thread, "LoggerThread",
// drains the ring into the file. The file is opened on the logger after it
// is made (FileStream::OpenFile), usually unbuffered, so that each drained
// batch reaches the disk at once.
//
// Deleting the logger stops and joins "LoggerThread", then writes what is
// still in the ring to the file before the ring and the file go.
#include "talk/base/fifobuffer.h"

namespace talk_base {

class QMKLogger : public FifoBuffer {
public:
    explicit QMKLogger(size_t ring_length);
    ~QMKLogger() override;

    // The drain, on "LoggerThread": message FIFO_DATA_TO_DRAIN empties the
    // ring into the file; every message's payload is deleted. A drain that
    // found lines to write looks again a little later by itself (lines keep
    // coming in bursts), so that meanwhile the threads that log need not
    // wake it for every line that finds the ring empty.
    void HandleMessage(QueuedMessage* message) override;
    // Closes the log file; the ring stays open, and what it holds then is
    // drained into no file and lost.
    void CloseStream() override;

    // Posts notice `id` with `value` to "LoggerThread". The owner is not used.
    void NotifyDrain(Thread* owner, int id, int value);

    // The thread that drains; for tests.
    Thread* drain_thread() const { return thread_; }

    // How long a drain that found lines waits before it looks again.
    static constexpr int kLookAgainMs = 2;

private:
    // The payload value that marks a drain request of the drain's own.
    static constexpr int kLookAgain = 1;

    // Empties the ring; true when it wrote anything.
    bool DrainRing(bool linger);

    Thread* thread_;
    bool look_again_pending_ = false;  // only "LoggerThread" touches it
    char* scratch_;
    size_t scratch_length_;
};

}  // namespace talk_base
