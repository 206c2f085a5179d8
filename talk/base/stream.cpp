#include "talk/base/stream.h"

namespace talk_base {

StreamInterface::~StreamInterface() = default;

const void* StreamInterface::PeekReadable(size_t*) { return nullptr; }
void StreamInterface::DropReadable(size_t) {}
void* StreamInterface::ReserveWritable(size_t*) { return nullptr; }
void StreamInterface::CommitWritable(size_t) {}

bool StreamInterface::SeekTo(size_t) { return false; }
bool StreamInterface::TellPosition(size_t*) { return false; }
bool StreamInterface::TotalSize(size_t*) { return false; }
bool StreamInterface::BytesAvailable(size_t*) { return false; }
bool StreamInterface::WritableRoom(size_t*) { return false; }
bool StreamInterface::ReserveSize(size_t) { return true; }

IoResult StreamInterface::WriteAllBytes(const void* data, size_t length, size_t* written,
                                        int* error) {
    const char* bytes = static_cast<const char*>(data);
    size_t total = 0;
    IoResult result = IO_OK;
    while (total < length) {
        size_t current = 0;
        result = WriteBytes(bytes + total, length - total, &current, error);
        if (result != IO_OK) break;
        if (current == 0) {
            result = IO_BLOCKED;
            break;
        }
        total += current;
    }
    if (written) *written = total;
    return result;
}

}  // namespace talk_base
