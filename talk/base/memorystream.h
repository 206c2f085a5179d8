#pragma once
// Streams over a memory buffer: reads and writes move a position through
// it; a write at the buffer's end asks DoReserve for more room. The base
// never grows; MemoryStream grows an allocation of its own, while
// ExternalMemoryStream works in place on a caller's buffer of fixed size.
// Owned by whoever made them; one thread at a time.
#include <cstddef>

#include "talk/base/stream.h"

namespace talk_base {

class MemoryStreamBase : public StreamInterface {
public:
    StreamPhase CurrentState() override { return PHASE_OPEN; }
    // IO_END once the position reaches the data's end.
    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) override;
    // At the buffer's end, reserves room first (and fails as DoReserve
    // does); then writes what fits.
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;
    void CloseStream() override {}

    // False beyond the data's end.
    bool SeekTo(size_t position) override;
    bool TellPosition(size_t* position) override;
    bool TotalSize(size_t* size) override;
    bool BytesAvailable(size_t* count) override;
    bool ReserveSize(size_t size) override;

protected:
    MemoryStreamBase() = default;
    // Makes the buffer hold at least `size` bytes; here only a check:
    // IO_END when it is smaller.
    virtual IoResult DoReserve(size_t size, int* error);

    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t data_length_ = 0;
    size_t position_ = 0;
};

class MemoryStream : public MemoryStreamBase {
public:
    MemoryStream() = default;
    MemoryStream(const char* data, size_t length);
    explicit MemoryStream(const char* text);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Replaces the contents with a copy of `data`; the position goes to 0.
    void SetData(const char* data, size_t length);
    const char* Data() const { return buffer_; }

protected:
    // Moves the data to a new allocation of `size` bytes (16-byte
    // aligned); IO_ERROR with ENOMEM when none can be had.
    IoResult DoReserve(size_t size, int* error) override;

private:
    char* allocation_ = nullptr;
};

class ExternalMemoryStream : public MemoryStreamBase {
public:
    ExternalMemoryStream() = default;
    // Works on `buffer` in place (not owned): all `size` bytes count as data.
    ExternalMemoryStream(char* buffer, size_t size);
    void SetData(char* buffer, size_t size);
};

}  // namespace talk_base
