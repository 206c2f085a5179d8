/*
 * Limits a wrapped stream to a window. The constructor records the wrapped position as start_;
 * ReadBytes and WriteBytes cut each request with Room and add what moved to position_; the seek
 * and size queries translate between segment and wrapped positions by start_. When the wrapped
 * stream cannot tell its position, start_ stays kUnlimited and seeking or telling fails.
 */
#include "talk/base/streamsegment.h"

namespace talk_base {

StreamSegment::StreamSegment(StreamInterface* stream) : StreamSegment(stream, kUnlimited) {}

StreamSegment::StreamSegment(StreamInterface* stream, size_t length)
    : StreamAdapterInterface(stream, true), length_(length) {
    size_t at = 0;
    if (stream && stream->TellPosition(&at)) start_ = at;
}

size_t StreamSegment::Room(size_t wanted) const {
    if (length_ == kUnlimited) return wanted;
    // Example: length 100, position 90 and a request of 30 give 10; a position at or past the
    // length gives 0.
    const size_t left = position_ < length_ ? length_ - position_ : 0;
    return wanted < left ? wanted : left;
}

IoResult StreamSegment::ReadBytes(void* buffer, size_t length, size_t* read, int* error) {
    if (length_ != kUnlimited && position_ >= length_) return IO_END;
    size_t moved = 0;
    const IoResult result = StreamAdapterInterface::ReadBytes(buffer, Room(length), &moved, error);
    // Only a successful read moves the position or sets *read.
    if (result == IO_OK) {
        position_ += moved;
        if (read) *read = moved;
    }
    return result;
}

IoResult StreamSegment::WriteBytes(const void* data, size_t length, size_t* written, int* error) {
    // Writing moves the wrapped stream too: the position follows it, so that
    // reads after a write still stop at the segment's end.
    if (length_ != kUnlimited && position_ >= length_) return IO_END;
    size_t moved = 0;
    const IoResult result = StreamAdapterInterface::WriteBytes(data, Room(length), &moved, error);
    if (result == IO_OK) {
        position_ += moved;
        if (written) *written = moved;
    }
    return result;
}

bool StreamSegment::SeekTo(size_t position) {
    if (start_ == kUnlimited || (length_ != kUnlimited && position > length_)) return false;
    // Keeps start_ + position below kUnlimited; e.g. start 1000 and position 50 seek the wrapped
    // stream to 1050.
    if (position > kUnlimited - 1 - start_) return false;
    if (!StreamAdapterInterface::SeekTo(start_ + position)) return false;
    position_ = position;
    return true;
}

bool StreamSegment::TellPosition(size_t* position) {
    size_t at = 0;
    // Answers from the wrapped stream's position rather than position_, and fails when that
    // position lies before the start.
    if (start_ == kUnlimited || !StreamAdapterInterface::TellPosition(&at) || at < start_)
        return false;
    if (position) *position = at - start_;
    return true;
}

bool StreamSegment::TotalSize(size_t* size) {
    size_t total = 0;
    if (!StreamAdapterInterface::TotalSize(&total)) return false;
    // Example: wrapped size 5000, start 1000 and length 2500 give 4000, then 2500.
    if (start_ != kUnlimited) total = total > start_ ? total - start_ : 0;
    if (length_ != kUnlimited && total > length_) total = length_;
    if (size) *size = total;
    return true;
}

bool StreamSegment::BytesAvailable(size_t* count) {
    size_t available = 0;
    if (!StreamAdapterInterface::BytesAvailable(&available)) return false;
    if (count) *count = Room(available);
    return true;
}

}  // namespace talk_base
