#pragma once
// A stream over a caller's std::string (not owned): reads move a read
// position through it, writes always append at its end. Made over a const
// string it is read-only. One thread at a time.
#include <string>

#include "talk/base/stream.h"

namespace talk_base {

class StringStream : public StreamInterface {
public:
    explicit StringStream(std::string& text);
    explicit StringStream(const std::string& text);

    StreamPhase CurrentState() override { return PHASE_OPEN; }
    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) override;
    // Appends all of `data`; read-only: IO_ERROR with error -1.
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;
    void CloseStream() override {}

    bool SeekTo(size_t position) override;
    bool TellPosition(size_t* position) override;
    bool TotalSize(size_t* size) override;
    bool BytesAvailable(size_t* count) override;
    // Reserves string capacity; read-only: false.
    bool ReserveSize(size_t size) override;

private:
    std::string* text_;  // written only when !read_only_
    size_t read_position_ = 0;
    bool read_only_;
};

}  // namespace talk_base
