#pragma once
// An adapter that copies every byte read from or written to the wrapped
// stream into a second stream, the tap. The first failing tap write stops
// the copying for good; GetTapResult tells how it went. Owns both streams.
// One thread at a time.
#include "talk/base/streamadapter.h"

namespace talk_base {

class StreamTap : public StreamAdapterInterface {
public:
    // `tap` may be null: then nothing is copied.
    StreamTap(StreamInterface* stream, StreamInterface* tap);
    ~StreamTap() override;

    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) override;
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;

    // Takes `tap` in place of the current one, which is deleted (unless it
    // is `tap` itself).
    void AttachTap(StreamInterface* tap);
    // Hands the tap back undeleted; nothing is copied afterwards.
    StreamInterface* DetachTap();
    // IO_OK until a tap write fails; then that write's result (and error).
    IoResult GetTapResult(int* error);

private:
    void Copy(const void* data, size_t length);

    StreamInterface* tap_;
    IoResult tap_result_ = IO_OK;
    int tap_error_ = 0;
};

}  // namespace talk_base
