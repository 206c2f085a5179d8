/*
 * Copies the bytes of each successful read or write of the wrapped stream into the tap through
 * Copy. Copy uses WriteAllBytes and keeps the first failing result in tap_result_. The tap's
 * results never change what ReadBytes or WriteBytes return.
 */
#include "talk/base/streamtap.h"

namespace talk_base {

StreamTap::StreamTap(StreamInterface* stream, StreamInterface* tap)
    : StreamAdapterInterface(stream, true), tap_(tap) {}

// The base destructor then deletes the wrapped stream.
StreamTap::~StreamTap() { delete tap_; }

IoResult StreamTap::ReadBytes(void* buffer, size_t length, size_t* read, int* error) {
    size_t moved = 0;
    const IoResult result = StreamAdapterInterface::ReadBytes(buffer, length, &moved, error);
    if (result == IO_OK) {
        Copy(buffer, moved);
        if (read) *read = moved;
    }
    return result;
}

IoResult StreamTap::WriteBytes(const void* data, size_t length, size_t* written, int* error) {
    size_t moved = 0;
    const IoResult result = StreamAdapterInterface::WriteBytes(data, length, &moved, error);
    if (result == IO_OK) {
        Copy(data, moved);
        if (written) *written = moved;
    }
    return result;
}

void StreamTap::Copy(const void* data, size_t length) {
    // After one failed tap write, every later copy is skipped; DetachTap does not reset this.
    if (!tap_ || tap_result_ != IO_OK || length == 0) return;
    tap_result_ = tap_->WriteAllBytes(data, length, nullptr, &tap_error_);
}

void StreamTap::AttachTap(StreamInterface* tap) {
    if (tap == tap_) return;
    delete tap_;
    tap_ = tap;
}

StreamInterface* StreamTap::DetachTap() {
    StreamInterface* tap = tap_;
    tap_ = nullptr;
    return tap;
}

IoResult StreamTap::GetTapResult(int* error) {
    if (error) *error = tap_error_;
    return tap_result_;
}

}  // namespace talk_base
