#pragma once
// The byte-stream interface. Reads and writes report an IoResult; the
// optional buffer and position operations have do-nothing defaults that a
// stream overrides when it can do better. A stream is also a message
// handler: PostEvent queues a stream event to a thread, where EventSignal
// fires with it.
#include <cstddef>
#include <string>

#include "talk/base/messagehandler.h"
#include "talk/base/sigslot.h"

namespace talk_base {

enum IoResult {
    IO_ERROR = 0,    // failure; an error code may be given
    IO_OK = 1,
    IO_BLOCKED = 2,  // nothing can move now, try later
    IO_END = 3,      // end of data, or the stream is closed
};

enum StreamPhase {
    PHASE_CLOSED = 0,
    PHASE_OPEN = 2,
};

// The message id of a posted stream event (payload: PostEventData).
class Thread;

constexpr uint32_t kStreamEventMessageId = 0xF1F1;

class StreamInterface : public MessageHandler {
public:
    // Disconnects every slot of EventSignal; queued events for this stream
    // are purged by the message handler's destructor.
    ~StreamInterface() override;

    // A posted stream event: emits EventSignal(this, events, error). Every
    // message's payload is deleted.
    void HandleMessage(QueuedMessage* message) override;

    virtual StreamPhase CurrentState() = 0;
    // `read`, `written` and `error` may be null.
    virtual IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) = 0;
    virtual IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) = 0;
    virtual void CloseStream() = 0;

    // Direct access to buffered data, for streams that keep a buffer.
    virtual const void* PeekReadable(size_t* available);
    virtual void DropReadable(size_t used);
    virtual void* ReserveWritable(size_t* room);
    virtual void CommitWritable(size_t used);

    virtual bool SeekTo(size_t position);
    virtual bool TellPosition(size_t* position);
    virtual bool TotalSize(size_t* size);
    virtual bool BytesAvailable(size_t* count);
    virtual bool WritableRoom(size_t* room);
    virtual bool ReserveSize(size_t size);

    // Writes all of `data` through WriteBytes, stopping at the first result
    // other than IO_OK (or IO_BLOCKED when a write moves nothing, so that a
    // stream that accepts no bytes cannot make it spin). Stores the total
    // written when asked; IO_OK for length 0, which calls nothing.
    IoResult WriteAllBytes(const void* data, size_t length, size_t* written, int* error);
    // The same over ReadBytes: fills the buffer unless a read ends early.
    IoResult ReadAllBytes(void* buffer, size_t length, size_t* read, int* error);
    // Reads one byte at a time up to a newline, which is not stored. IO_OK
    // when a line (even an empty one ended by a newline) was read; otherwise
    // the result of the read that ended it (IO_END at the end of data).
    IoResult ReadLine(std::string* line);

    // Queues a stream event to `thread` (the calling thread's Thread in the
    // form without one), where EventSignal fires with it later. Without a
    // thread to post to, nothing happens.
    void PostEvent(Thread* thread, int events, int error);
    void PostEvent(int events, int error);

    // (stream, events, error)
    sigslot::signal3<StreamInterface*, int, int> EventSignal;

protected:
    StreamInterface() = default;
};

// Copies `source` to `sink` through `buffer` until the source ends. When
// `data_length` is given it holds the bytes already at the buffer's start,
// and on a result other than IO_OK it is set to the bytes left there (a
// blocked sink's unwritten bytes, moved to the start), so that a later call
// can go on. A transfer that moves nothing gives IO_BLOCKED; an empty buffer
// IO_ERROR.
IoResult Flow(StreamInterface* source, char* buffer, size_t buffer_length, StreamInterface* sink,
              size_t* data_length);

}  // namespace talk_base
