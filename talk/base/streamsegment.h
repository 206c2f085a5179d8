#pragma once
// An adapter that shows a window of the wrapped stream: from the wrapped
// stream's position when made (its start) for at most `length` bytes.
// Positions are relative to the start. Reads and writes both advance the
// segment's position and stop at its end. Owns the wrapped stream. One
// thread at a time.
#include <cstddef>

#include "talk/base/streamadapter.h"

namespace talk_base {

class StreamSegment : public StreamAdapterInterface {
public:
    // The all-ones size: no length limit, or no known start.
    static constexpr size_t kUnlimited = static_cast<size_t>(-1);

    explicit StreamSegment(StreamInterface* stream);
    StreamSegment(StreamInterface* stream, size_t length);

    // IO_END once the position reaches the length.
    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) override;
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;
    // False when the start is unknown or `position` lies past the length.
    bool SeekTo(size_t position) override;
    bool TellPosition(size_t* position) override;
    bool TotalSize(size_t* size) override;
    bool BytesAvailable(size_t* count) override;

private:
    // The request cut to what is left of the segment.
    size_t Room(size_t wanted) const;

    size_t start_ = kUnlimited;
    size_t position_ = 0;
    size_t length_;
};

}  // namespace talk_base
