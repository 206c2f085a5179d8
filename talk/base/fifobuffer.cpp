/*
 * Buffers log bytes in a ring that producers and one consumer share, and passes them to the file
 * of the inherited FileStream. Producers write under the ring mutex and may ask the notify target
 * for a drain. PassOldestToFile copies spans out under that mutex, writes them under the file
 * mutex with the ring unlocked, then relocks to remove what passed. A resize during that unlocked
 * copy parks the old array in retired_arrays_. WriteOutNow bypasses all of this with try-locks.
 */
#include "talk/base/fifobuffer.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <unistd.h>

#include "talk/base/qmklogger.h"
#include "talk/base/thread.h"

namespace talk_base {

FifoBuffer::FifoBuffer(size_t ring_length, QMKLogger* notify_target)
    : state_(PHASE_OPEN),
      ring_(ring_length),
      owner_(Thread::Current()),
      target_(notify_target),
      drain_state_(DRAIN_IDLE),
      copying_(false) {
    // Both mutexes are recursive, so a thread that already holds one can lock it again.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutex_init(&file_mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

FifoBuffer::~FifoBuffer() {
    for (char* array : retired_arrays_) delete[] array;
    pthread_mutex_destroy(&file_mutex_);
    pthread_mutex_destroy(&mutex_);
}

StreamPhase FifoBuffer::CurrentState() {
    RingLock lock(&mutex_);
    return state_;
}

void FifoBuffer::Notify(FifoNotice notice) {
    if (target_) target_->NotifyDrain(owner_, notice, 0);
}

void FifoBuffer::AskForDrain(bool filling) {
    // Example: while lingering, a 50-byte write into a 4096-byte ring asks nothing, but reaching
    // 1024 stored bytes, or a refused write, does. From DRAIN_IDLE any bytes ask. Once asked, the
    // state stays DRAIN_ASKED until the consumer's next empty look.
    if (!target_ || drain_state_ == DRAIN_ASKED) return;
    if (drain_state_ == DRAIN_LINGERING && !filling) return;
    drain_state_ = DRAIN_ASKED;
    Notify(FIFO_DATA_TO_DRAIN);
}

void FifoBuffer::StopNotices() {
    RingLock lock(&mutex_);
    target_ = nullptr;
}

IoResult FifoBuffer::WriteBytes(const void* data, size_t length, size_t* written, int*) {
    RingLock lock(&mutex_);
    if (state_ == PHASE_CLOSED) return IO_END;
    // Whole or nothing: with 60 bytes of room, a 100-byte line is refused outright rather than
    // cut, and the refusal counts as filling.
    if (length > ring_.room()) {
        AskForDrain(true);
        return IO_BLOCKED;
    }
    size_t copied = 0;
    const IoResult result = WriteAtOffset(data, length, 0, &copied);
    if (result == IO_OK) {
        ring_.Commit(copied);
        if (written) *written = copied;
        // `filling` when the ring now holds at least a quarter of its capacity, e.g. 1024 of 4096
        // bytes.
        if (copied > 0) AskForDrain(ring_.size() >= ring_.capacity() / 4);
    }
    return result;
}

IoResult FifoBuffer::ReadBytes(void* buffer, size_t length, size_t* read, int*) {
    RingLock lock(&mutex_);
    size_t count = 0;
    const IoResult result = ReadAndPass(buffer, length, 0, &count);
    if (result == IO_OK) {
        RemovePassed(count);
        if (read) *read = count;
    }
    return result;
}

void FifoBuffer::RemovePassed(size_t count) {
    const bool was_full = ring_.full();
    ring_.Consume(count);
    // Room is announced only when a full ring gives some back, not on every read.
    if (was_full && count > 0) Notify(FIFO_ROOM_FREED);
}

size_t FifoBuffer::WriteToFile(const void* data, size_t length) {
    RingLock lock(&file_mutex_);
    size_t written = 0;
    // A short file write leaves the rest for the next pass; a failed one (or
    // no file at all) drops the bytes, so that a broken disk cannot stall
    // the loggers for ever.
    if (FileStream::WriteBytes(data, length, &written, nullptr) == IO_OK) return written;
    return length;
}

bool FifoBuffer::PassOldestToFile(char* scratch, size_t length, bool linger) {
    const char* first = nullptr;
    const char* second = nullptr;
    size_t first_length = 0, second_length = 0;
    {
        RingLock lock(&mutex_);
        if (ring_.ReadSpans(length, &first, &first_length, &second, &second_length) == 0) {
            // Records whether the consumer will look again by itself, which decides what the next
            // write asks for.
            drain_state_ = linger ? DRAIN_LINGERING : DRAIN_IDLE;
            return false;
        }
        // Bytes that come while this pass runs are its drain's own.
        drain_state_ = DRAIN_ASKED;
        copying_ = true;
    }
    // Producers only fill the free space meanwhile: the bytes copied here
    // stay stored, and untouched, until they are removed below.
    memcpy(scratch, first, first_length);
    memcpy(scratch + first_length, second, second_length);
    const size_t passed = WriteToFile(scratch, first_length + second_length);
    RingLock lock(&mutex_);
    copying_ = false;
    // The copy no longer reads the spans, so arrays kept alive for it can go now.
    for (char* array : retired_arrays_) delete[] array;
    retired_arrays_.clear();
    RemovePassed(passed);
    return true;
}

void FifoBuffer::CloseStream() {
    RingLock lock(&mutex_);
    state_ = PHASE_CLOSED;
}

bool FifoBuffer::OpenFile(const std::string& path, const char* mode, int* error) {
    RingLock lock(&file_mutex_);
    return FileStream::OpenFile(path, mode, error);
}

bool FifoBuffer::MakeUnbuffered() {
    RingLock lock(&file_mutex_);
    return FileStream::MakeUnbuffered();
}

void FifoBuffer::CloseFileStream() {
    RingLock lock(&file_mutex_);
    FileStream::CloseStream();
}

const void* FifoBuffer::PeekReadable(size_t* available) {
    RingLock lock(&mutex_);
    return ring_.ReadSpan(available);
}

void FifoBuffer::DropReadable(size_t used) {
    RingLock lock(&mutex_);
    const bool was_full = ring_.full();
    ring_.Consume(used);
    if (was_full && used > 0) Notify(FIFO_ROOM_FREED);
}

void* FifoBuffer::ReserveWritable(size_t* room) {
    RingLock lock(&mutex_);
    if (state_ == PHASE_CLOSED) return nullptr;
    return ring_.WriteSpan(room);
}

void FifoBuffer::CommitWritable(size_t used) {
    RingLock lock(&mutex_);
    ring_.Commit(used);
    if (used > 0) AskForDrain(ring_.size() >= ring_.capacity() / 4);
}

bool FifoBuffer::WritableRoom(size_t* room) {
    RingLock lock(&mutex_);
    *room = ring_.room();
    return true;
}

IoResult FifoBuffer::WriteAtOffset(const void* data, size_t length, size_t offset, size_t* written) {
    if (state_ == PHASE_CLOSED) return IO_END;
    // Example: with 1000 of 1024 bytes stored, any offset of 24 or more is blocked, while offset
    // 10 goes on to CopyIn.
    if (ring_.size() + offset >= ring_.capacity()) return IO_BLOCKED;
    const size_t copied = ring_.CopyIn(data, length, offset);
    if (written) *written = copied;
    return IO_OK;
}

IoResult FifoBuffer::ReadAndPass(void* buffer, size_t length, size_t offset, size_t* read) {
    // Reading past the stored bytes reports the end only once the ring is closed; before that the
    // caller is told to wait.
    if (offset >= ring_.size()) return state_ == PHASE_CLOSED ? IO_END : IO_BLOCKED;
    const size_t copied = ring_.CopyOut(buffer, length, offset);
    // *read is what WriteToFile reports, so ReadBytes removes exactly those bytes from the ring.
    if (read) *read = copied > 0 ? WriteToFile(buffer, copied) : 0;
    return IO_OK;
}

IoResult FifoBuffer::WriteOffset(const void* data, size_t length, size_t offset, size_t* written) {
    RingLock lock(&mutex_);
    return WriteAtOffset(data, length, offset, written);
}

IoResult FifoBuffer::ReadOffset(void* buffer, size_t length, size_t offset, size_t* read) {
    RingLock lock(&mutex_);
    return ReadAndPass(buffer, length, offset, read);
}

namespace {

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool FifoBuffer::WriteOutNow(const char* text, size_t length, bool* locked) {
    *locked = false;
    // Try-locks in the ring-then-file order the other paths use, so the call never waits on a lock
    // held elsewhere.
    if (pthread_mutex_trylock(&mutex_) != 0) return false;
    bool written = false;
    if (pthread_mutex_trylock(&file_mutex_) == 0) {
        *locked = true;
        FILE* stream = file();
        if (stream && !encryptWrites) {
            const int fd = fileno_unlocked(stream);
            char chunk[4096];
            size_t offset = 0;
            written = true;
            // Copies the stored bytes out in 4,096-byte chunks from the oldest on, and stops at
            // the first write that fails.
            while (written && offset < ring_.size()) {
                const size_t copied = ring_.CopyOut(chunk, sizeof chunk, offset);
                written = writeAll(fd, chunk, copied);
                offset += copied;
            }
            // Consumes every chunk it tried, then writes the text only if those chunks all went
            // out.
            ring_.Consume(offset);
            written = written && writeAll(fd, text, length);
        }
        pthread_mutex_unlock(&file_mutex_);
    }
    pthread_mutex_unlock(&mutex_);
    return written;
}

bool FifoBuffer::ChangeRingSize(size_t ring_length) {
    RingLock lock(&mutex_);
    // With no copy running, the ring frees its old array itself. During a copy the consumer may
    // still be reading that array, so it is kept until PassOldestToFile finishes.
    if (!copying_) return ring_.Resize(ring_length);
    char* old = nullptr;
    const bool resized = ring_.Resize(ring_length, &old);
    if (old) retired_arrays_.push_back(old);
    return resized;
}

bool FifoBuffer::BufferedLength(size_t* length) const {
    RingLock lock(&mutex_);
    *length = ring_.size();
    return true;
}

}  // namespace talk_base
