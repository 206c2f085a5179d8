#pragma once
// The log buffer: a ring of bytes that is also a FileStream. Writing puts
// bytes into the ring; reading takes the oldest bytes out and passes them on
// to the file the stream holds. Every operation runs under the ring's own
// recursive mutex, so that producers on any thread and one consumer can share
// it.
//
// A write is taken whole or not at all, so that a log line is never cut: one
// that does not fit is refused with IO_BLOCKED. The consumer (one thread)
// drains with PassOldestToFile, which copies the bytes out and writes them
// to the file without holding the ring mutex, so that neither the copy nor a
// slow or stuck file stalls the producers.
//
// The ring tells its notify target when it needs draining and when room was
// freed in a full ring. A drain request costs the producer a wake-up of the
// consumer, so it is asked for only when the consumer would not come by
// itself: the first bytes after a drain has found the ring empty (and
// stopped), and, while the consumer lingers between looks of its own, bytes
// that fill a quarter of the ring or a write that found no room.
#include <pthread.h>

#include <vector>

#include "talk/base/bytering.h"
#include "talk/base/filestream.h"
#include "talk/base/pthreadlock.h"

namespace talk_base {

class QMKLogger;
class Thread;

// Ids of the notices the ring sends its target.
enum FifoNotice { FIFO_DATA_TO_DRAIN = 2, FIFO_ROOM_FREED = 4 };

class FifoBuffer : public FileStream {
public:
    FifoBuffer(size_t ring_length, QMKLogger* notify_target);
    ~FifoBuffer() override;

    StreamPhase CurrentState() override;
    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) override;
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;
    // Closes the ring (later writes end); the file stays open.
    void CloseStream() override;
    const void* PeekReadable(size_t* available) override;
    void DropReadable(size_t used) override;
    void* ReserveWritable(size_t* room) override;
    void CommitWritable(size_t used) override;
    bool WritableRoom(size_t* room) override;
    // The file is only touched under the file mutex, since the consumer may
    // be writing to it at any moment.
    bool OpenFile(const std::string& path, const char* mode, int* error = nullptr) override;
    bool MakeUnbuffered() override;

    // Copies what fits of `data` into the free space `offset` bytes past the
    // stored bytes, without storing it. Expects the ring mutex to be held.
    IoResult WriteAtOffset(const void* data, size_t length, size_t offset, size_t* written);
    // Copies stored bytes from `offset` on into `buffer` and writes them to
    // the file; *read is what the file took, or everything copied when the
    // file write failed (those bytes are lost). Expects the mutex held.
    IoResult ReadAndPass(void* buffer, size_t length, size_t offset, size_t* read);
    // The same two under the mutex.
    IoResult WriteOffset(const void* data, size_t length, size_t offset, size_t* written);
    IoResult ReadOffset(void* buffer, size_t length, size_t offset, size_t* read);

    // For a crash handler: writes the stored bytes and then `text` straight
    // to the file's descriptor (write(2)), and forgets the stored bytes.
    // Allocates nothing and waits for no lock: false, with nothing written,
    // when the ring or the file is in use elsewhere (*locked false), there
    // is no file, or writes are encrypted.
    bool WriteOutNow(const char* text, size_t length, bool* locked);

    // Refused when the stored bytes would not fit.
    bool ChangeRingSize(size_t ring_length);
    bool BufferedLength(size_t* length) const;

protected:
    // The consumer's step: copies up to `length` of the oldest bytes into
    // `scratch`, writes them to the file, then removes what the file took
    // (all of them when the write failed: those are lost); the ring is
    // unlocked for the copy and the write. False when the ring was empty:
    // then, when `linger`, the consumer promises to look again soon by
    // itself, and only a filling ring asks for it before; otherwise the
    // drain is over and the next bytes into the ring ask for a new one.
    bool PassOldestToFile(char* scratch, size_t length, bool linger);
    // No notices are sent from now on (the target is going away).
    void StopNotices();
    // Closes the file (not the ring), under the file mutex.
    void CloseFileStream();

private:
    // Whether the consumer has to be asked to drain.
    enum DrainState {
        DRAIN_IDLE,       // it found the ring empty and stopped: ask for any bytes
        DRAIN_ASKED,      // asked, or draining: no need to ask
        DRAIN_LINGERING,  // it looks again soon: ask only for a filling ring
    };
    // Asks the consumer to drain when it has to be asked; `filling` when the
    // ring holds a quarter of its length or refused a write.
    void AskForDrain(bool filling);
    void Notify(FifoNotice notice);
    // The count of `length` bytes that counts as passed on after a write of
    // them to the file (under the file mutex).
    size_t WriteToFile(const void* data, size_t length);
    void RemovePassed(size_t count);  // under the ring mutex

    mutable pthread_mutex_t mutex_;  // the ring and its state
    pthread_mutex_t file_mutex_;     // the file; taken after the ring mutex when both are held
    StreamPhase state_;
    ByteRing ring_;
    Thread* owner_;
    QMKLogger* target_;
    DrainState drain_state_;
    // While the consumer copies outside the lock, a resized ring's old array
    // is kept for it here and freed when the copy is done.
    bool copying_;
    std::vector<char*> retired_arrays_;
};

using RingLock = PthreadLock;

}  // namespace talk_base
