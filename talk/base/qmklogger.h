#pragma once
// The log file writer: logging threads put whole lines into a FifoBuffer
// ring under a short lock, and the logger's own thread, "LoggerThread",
// drains the ring into the file. The file is opened on the logger after it
// is made (FileStream::OpenFile), usually unbuffered, so that each drained
// batch reaches the disk at once.
//
// A file can be given a size limit: the log must not fill the disk however
// often its callers log. The lines that would take the file past the limit
// are dropped (WriteBytes answers IO_END), and in place of the first of them
// one line says so. The limit counts the bytes the ring takes from writes
// since the file was opened (what an encrypted file makes of them is larger).
//
// Deleting the logger stops and joins "LoggerThread", then writes what is
// still in the ring to the file before the ring and the file go.
#include <mutex>
#include <string>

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

    // Writes a whole line, unless it would take the file past its limit.
    // Any thread; takes the limit's mutex, then the ring's.
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;
    // A new file starts with nothing counted against the limit.
    bool OpenFile(const std::string& path, const char* mode, int* error = nullptr) override;

    // The most bytes the file takes from writes, the line that says later
    // lines are dropped included; 0 (the start) for no limit. Set it before
    // lines are written.
    void LimitFileSize(size_t limit);
    // The text of the line written when the limit is reached.
    static std::string LimitReachedText(size_t limit);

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

    // Room kept below the limit for the line that says it was reached.
    static constexpr size_t kLimitLineRoom = 512;

    // The limit's line, into the ring; false when the ring has no room now.
    bool WriteLimitLine();

    std::mutex limit_mutex_;  // the three below
    size_t limit_ = 0;
    size_t taken_ = 0;              // bytes taken since the file was opened
    bool limit_line_written_ = false;

    Thread* thread_;
    bool look_again_pending_ = false;  // only "LoggerThread" touches it
    char* scratch_;
    size_t scratch_length_;
};

}  // namespace talk_base
