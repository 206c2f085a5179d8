#pragma once
// A stream over nothing: always open, swallows every write, gives no data.
// Owned by whoever made it; one thread at a time.
#include "talk/base/stream.h"

namespace talk_base {

class NullStream : public StreamInterface {
public:
    NullStream() = default;

    StreamPhase CurrentState() override { return PHASE_OPEN; }
    // Always IO_ERROR with error -1: there is nothing to read.
    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) override;
    // The whole length is reported written.
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;
    void CloseStream() override {}
};

}  // namespace talk_base
