/*
 * Keeps the ring as a read position and a stored count; the write position is derived as read_ +
 * size_ modulo the capacity. Writes go through CopyIn or WriteSpan followed by Commit, and reads
 * go through CopyOut or the span methods followed by Consume. Nothing counts as stored or removed
 * until the caller says so.
 */
#include "talk/base/bytering.h"

#include <algorithm>
#include <cstring>

namespace talk_base {

// A zero capacity still gets one byte, so bytes_ is never null; capacity_ stays 0, so room() is 0.
ByteRing::ByteRing(size_t capacity)
    : bytes_(new char[capacity > 0 ? capacity : 1]), capacity_(capacity), read_(0), size_(0) {}

ByteRing::~ByteRing() { delete[] bytes_; }

size_t ByteRing::CopyIn(const void* data, size_t length, size_t offset) {
    if (size_ + offset >= capacity_) return 0;
    const size_t start = WrapIndex(read_ + size_ + offset);
    const size_t count = std::min(length, capacity_ - size_ - offset);
    // Example: capacity 8, read 6, size 1, length 4 give start 7, count 4 and first 1, so one byte
    // lands at index 7 and three at index 0.
    const size_t first = std::min(count, capacity_ - start);
    const char* from = static_cast<const char*>(data);
    memcpy(bytes_ + start, from, first);
    memcpy(bytes_, from + first, count - first);
    return count;
}

size_t ByteRing::CopyOut(void* buffer, size_t length, size_t offset) const {
    if (offset >= size_) return 0;
    const size_t start = WrapIndex(read_ + offset);
    const size_t count = std::min(length, size_ - offset);
    const size_t first = std::min(count, capacity_ - start);
    char* to = static_cast<char*>(buffer);
    memcpy(to, bytes_ + start, first);
    memcpy(to + first, bytes_, count - first);
    return count;
}

void ByteRing::Commit(size_t count) { size_ += std::min(count, room()); }

void ByteRing::Consume(size_t count) {
    count = std::min(count, size_);
    size_ -= count;
    read_ = WrapIndex(read_ + count);
}

const char* ByteRing::ReadSpan(size_t* available) const {
    *available = std::min(size_, capacity_ - read_);
    return bytes_ + read_;
}

size_t ByteRing::ReadSpans(size_t length, const char** first, size_t* first_length, const char** second,
                           size_t* second_length) const {
    const size_t count = std::min(length, size_);
    *first_length = std::min(count, capacity_ - read_);
    *first = bytes_ + read_;
    *second_length = count - *first_length;
    *second = bytes_;
    return count;
}

char* ByteRing::WriteSpan(size_t* room) {
    // An empty ring starts again at the front, so that one span offers it all.
    if (size_ == 0) read_ = 0;
    const size_t start = WrapIndex(read_ + size_);
    *room = start < read_ ? read_ - start : capacity_ - start;
    if (size_ == capacity_) *room = 0;
    return bytes_ + start;
}

bool ByteRing::Resize(size_t capacity, char** old) {
    if (capacity < size_) return false;
    // On this path and on the false one above, *old is left unset.
    if (capacity == capacity_) return true;
    char* bytes = new char[capacity > 0 ? capacity : 1];
    // CopyOut lays the stored bytes out from index 0 of the new array, which is why read_ restarts
    // at 0.
    CopyOut(bytes, size_, 0);
    if (old) {
        *old = bytes_;
    } else {
        delete[] bytes_;
    }
    bytes_ = bytes;
    capacity_ = capacity;
    read_ = 0;
    return true;
}

}  // namespace talk_base
