/*
 * Supplies the default behaviour of StreamInterface and the loops built on its ReadBytes and
 * WriteBytes: whole-buffer transfers, line reading, and Flow, which pumps a source into a sink
 * through a caller's buffer. Events are queued to a thread as messages carrying PostEventData.
 * HandleMessage later emits them through EventSignal on that thread.
 */
#include "talk/base/stream.h"

#include <cstring>

#include "talk/base/thread.h"

namespace talk_base {

namespace {

// Repeats `step` (which moves up to the given count of bytes from the given
// offset and reports how many it moved) until `length` bytes have moved or
// a result other than IO_OK comes. A step that moves nothing is IO_BLOCKED,
// so that a stream that never makes progress cannot keep the caller for ever.
template <class Step>
IoResult TransferAll(size_t length, size_t* done, Step step) {
    size_t total = 0;
    IoResult result = IO_OK;
    while (total < length) {
        size_t current = 0;
        result = step(total, length - total, &current);
        if (result != IO_OK) break;
        // For example, with length 10, a step that moves 4 and then 0 ends with IO_BLOCKED and
        // `*done` set to 4.
        if (current == 0) {
            result = IO_BLOCKED;
            break;
        }
        total += current;
    }
    if (done) *done = total;
    return result;
}

}  // namespace

StreamInterface::~StreamInterface() { EventSignal.DisconnectAll(); }

void StreamInterface::HandleMessage(QueuedMessage* message) {
    if (message->id == kStreamEventMessageId) {
        if (PostEventData* event = dynamic_cast<PostEventData*>(message->data)) {
            EventSignal.Emit(this, event->events, event->error);
        }
    }
    // The data is deleted whatever the message id was, and the pointer is nulled so it is not
    // freed twice.
    delete message->data;
    message->data = nullptr;
}

const void* StreamInterface::PeekReadable(size_t*) { return nullptr; }
void StreamInterface::DropReadable(size_t) {}
void* StreamInterface::ReserveWritable(size_t*) { return nullptr; }
void StreamInterface::CommitWritable(size_t) {}

bool StreamInterface::SeekTo(size_t) { return false; }
bool StreamInterface::TellPosition(size_t*) { return false; }
bool StreamInterface::TotalSize(size_t*) { return false; }
bool StreamInterface::BytesAvailable(size_t*) { return false; }
bool StreamInterface::WritableRoom(size_t*) { return false; }
// Unlike the other defaults, this answers true, so a caller's size request does not fail.
bool StreamInterface::ReserveSize(size_t) { return true; }

void StreamInterface::PostEvent(Thread* thread, int events, int error) {
    // A null thread drops the event. Otherwise it is delivered later, when that thread handles the
    // message.
    if (!thread) return;
    thread->Enqueue(this, kStreamEventMessageId, new PostEventData(events, error), false);
}

void StreamInterface::PostEvent(int events, int error) { PostEvent(Thread::Current(), events, error); }

IoResult StreamInterface::WriteAllBytes(const void* data, size_t length, size_t* written,
                                        int* error) {
    const char* bytes = static_cast<const char*>(data);
    return TransferAll(length, written, [&](size_t offset, size_t count, size_t* moved) {
        return WriteBytes(bytes + offset, count, moved, error);
    });
}

IoResult StreamInterface::ReadAllBytes(void* buffer, size_t length, size_t* read, int* error) {
    char* bytes = static_cast<char*>(buffer);
    return TransferAll(length, read, [&](size_t offset, size_t count, size_t* moved) {
        return ReadBytes(bytes + offset, count, moved, error);
    });
}

IoResult StreamInterface::ReadLine(std::string* line) {
    line->clear();
    IoResult result = IO_OK;
    char byte = 0;
    while (true) {
        size_t count = 0;
        result = ReadBytes(&byte, 1, &count, nullptr);
        // The '\n' is not stored, but a '\r' before it is. A partial line cut off by an error or
        // the end returns IO_OK; the following call reports the end.
        if (result == IO_OK && count == 0) result = IO_BLOCKED;  // no progress: do not spin
        if (result != IO_OK || byte == '\n') break;
        line->push_back(byte);
    }
    return line->empty() ? result : IO_OK;
}

IoResult Flow(StreamInterface* source, char* buffer, size_t buffer_length, StreamInterface* sink,
              size_t* data_length) {
    // `*data_length` gives the bytes already waiting at the front of the buffer; they are written
    // before any new data.
    if (buffer_length == 0) return IO_ERROR;
    size_t stored = data_length ? *data_length : 0;
    bool end = false;
    while (true) {
        if (!end && stored < buffer_length) {
            size_t filled = 0;
            const IoResult read = TransferAll(buffer_length - stored, &filled,
                                              [&](size_t offset, size_t count, size_t* moved) {
                return source->ReadBytes(buffer + stored + offset, count, moved, nullptr);
            });
            stored += filled;
            if (read == IO_END) {
                end = true;
            } else if (read != IO_OK) {
                if (data_length) *data_length = stored;
                return read;
            }
        }
        size_t sent = 0;
        // With nothing stored, for example at an immediate end, the transfer moves nothing and
        // returns IO_OK.
        const IoResult write = TransferAll(stored, &sent, [&](size_t offset, size_t count, size_t* moved) {
            return sink->WriteBytes(buffer + offset, count, moved, nullptr);
        });
        if (write != IO_OK) {
            if (data_length) {
                *data_length = stored - sent;
                // The unwritten tail moves to the front for the next call. With 8 stored and 3
                // sent, 5 bytes shift down and `*data_length` becomes 5.
                if (sent > 0) memmove(buffer, buffer + sent, stored - sent);
            }
            return write;
        }
        stored = 0;
        if (end) break;
    }
    if (data_length) *data_length = 0;
    return IO_OK;
}

}  // namespace talk_base
