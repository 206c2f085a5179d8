#pragma once
// The byte-stream interface. Reads and writes report an IoResult; the
// optional buffer and position operations have do-nothing defaults that a
// stream overrides when it can do better.
#include <cstddef>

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

class StreamInterface {
public:
    virtual ~StreamInterface();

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

protected:
    StreamInterface() = default;
};

}  // namespace talk_base
