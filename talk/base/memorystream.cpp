/*
 * Implements the memory streams over buffer_, where capacity_ is the buffer's size, data_length_
 * how much of it holds data and position_ the next byte read or written. Reads stop at
 * data_length_, and writes move it forward. A write only gets more room through DoReserve: the
 * base refuses, and so does ExternalMemoryStream, which keeps the base's version. MemoryStream
 * copies its data into a larger malloc'd block whose start is rounded up to 16 bytes.
 */
#include "talk/base/memorystream.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace talk_base {

namespace {

constexpr size_t kAlignment = 16;

// Rounds the address up to a multiple of 16, e.g. 0x1009 to 0x1010, with 0x1010 kept as is;
// callers allocate kAlignment extra bytes so the rounded start still has the wanted size after it.
char* AlignUp(char* allocation) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(allocation);
    return reinterpret_cast<char*>((at + kAlignment - 1) & ~uintptr_t{kAlignment - 1});
}

}  // namespace

IoResult MemoryStreamBase::ReadBytes(void* buffer, size_t length, size_t* read, int*) {
    // IO_END leaves *read untouched, while a zero-length read before the end is IO_OK with 0.
    if (position_ >= data_length_) return IO_END;
    const size_t left = data_length_ - position_;
    const size_t count = length < left ? length : left;
    if (count > 0) memcpy(buffer, buffer_ + position_, count);
    position_ += count;
    if (read) *read = count;
    return IO_OK;
}

IoResult MemoryStreamBase::WriteBytes(const void* data, size_t length, size_t* written,
                                      int* error) {
    if (position_ == capacity_) {
        // Grow at least to the next multiple of 256 past the write, and at
        // least double, so that byte-wise writing stays linear.
        const size_t wanted = (position_ + length) | 0xFF;
        // Adding 1 to SIZE_MAX would wrap to 0. Example: position and capacity 300, length 10 give
        // 310 | 0xFF = 511, rounded 512, doubled 600, so 600 is reserved.
        const size_t rounded = wanted == SIZE_MAX ? SIZE_MAX : wanted + 1;
        const size_t doubled = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : 2 * capacity_;
        const IoResult reserved = DoReserve(doubled > rounded ? doubled : rounded, error);
        // For the base and ExternalMemoryStream this is IO_END, so a full buffer ends the writing.
        if (reserved != IO_OK) return reserved;
    }
    const size_t room = capacity_ - position_;
    // A write that starts before the end is cut at capacity_ without growing; the rest can go in
    // on the next call, when position_ equals capacity_.
    const size_t count = length < room ? length : room;
    if (count > 0) memcpy(buffer_ + position_, data, count);
    position_ += count;
    if (position_ > data_length_) data_length_ = position_;
    if (written) *written = count;
    return IO_OK;
}

bool MemoryStreamBase::SeekTo(size_t position) {
    // Seeking to exactly data_length_ is allowed, which is where appending starts.
    if (position > data_length_) return false;
    position_ = position;
    return true;
}

bool MemoryStreamBase::TellPosition(size_t* position) {
    if (position) *position = position_;
    return true;
}

bool MemoryStreamBase::TotalSize(size_t* size) {
    if (size) *size = data_length_;
    return true;
}

bool MemoryStreamBase::BytesAvailable(size_t* count) {
    if (count) *count = data_length_ - position_;
    return true;
}

bool MemoryStreamBase::ReserveSize(size_t size) { return DoReserve(size, nullptr) == IO_OK; }

IoResult MemoryStreamBase::DoReserve(size_t size, int*) {
    return capacity_ < size ? IO_END : IO_OK;
}

MemoryStream::MemoryStream(const char* data, size_t length) { SetData(data, length); }

MemoryStream::MemoryStream(const char* text) { SetData(text, text ? strlen(text) : 0); }

MemoryStream::~MemoryStream() { free(allocation_); }

void MemoryStream::SetData(const char* data, size_t length) {
    free(allocation_);
    allocation_ = nullptr;
    buffer_ = nullptr;
    capacity_ = data_length_ = position_ = 0;
    if (length > SIZE_MAX - kAlignment) return;  // no such buffer: stay empty
    allocation_ = static_cast<char*>(malloc(length + kAlignment));
    if (!allocation_) return;
    buffer_ = AlignUp(allocation_);
    if (length > 0) memcpy(buffer_, data, length);
    // Capacity equals the data length, so the first write at the end grows the buffer.
    capacity_ = data_length_ = length;
}

IoResult MemoryStream::DoReserve(size_t size, int* error) {
    if (capacity_ >= size) return IO_OK;
    // A size this close to the top would wrap round when the alignment is
    // added, giving a tiny buffer that claims to be huge.
    char* allocation =
        size > SIZE_MAX - kAlignment ? nullptr : static_cast<char*>(malloc(size + kAlignment));
    if (!allocation) {
        if (error) *error = ENOMEM;
        return IO_ERROR;
    }
    char* buffer = AlignUp(allocation);
    // Only the data is copied; the bytes past data_length_ in the new block are left unset.
    if (data_length_ > 0) memcpy(buffer, buffer_, data_length_);
    free(allocation_);
    allocation_ = allocation;
    buffer_ = buffer;
    capacity_ = size;
    return IO_OK;
}

ExternalMemoryStream::ExternalMemoryStream(char* buffer, size_t size) { SetData(buffer, size); }

void ExternalMemoryStream::SetData(char* buffer, size_t size) {
    buffer_ = buffer;
    // The whole buffer counts as data, so writes overwrite it in place, and a write at its end
    // gets IO_END from the base DoReserve.
    capacity_ = data_length_ = size;
    position_ = 0;
}

}  // namespace talk_base
