/*
 * Implements StringStream as a read position into the caller's string. Writes append and never
 * move that position, so text written after a read is read next.
 */
#include "talk/base/stringstream.h"

#include <cstring>
#include <new>

namespace talk_base {

StringStream::StringStream(std::string& text) : text_(&text), read_only_(false) {}

StringStream::StringStream(const std::string& text)
    : text_(const_cast<std::string*>(&text)), read_only_(true) {}

IoResult StringStream::ReadBytes(void* buffer, size_t length, size_t* read, int*) {
    // The string can shrink between calls and leave the position past its end; that counts as the
    // end too.
    if (read_position_ >= text_->size()) return IO_END;
    const size_t left = text_->size() - read_position_;
    const size_t count = length < left ? length : left;
    memcpy(buffer, text_->data() + read_position_, count);
    read_position_ += count;
    if (read) *read = count;
    return IO_OK;
}

IoResult StringStream::WriteBytes(const void* data, size_t length, size_t* written, int* error) {
    if (read_only_) {
        if (error) *error = -1;
        return IO_ERROR;
    }
    text_->append(static_cast<const char*>(data), length);
    if (written) *written = length;
    return IO_OK;
}

bool StringStream::SeekTo(size_t position) {
    // The end itself is a valid position, after which reads give IO_END.
    if (position > text_->size()) return false;
    read_position_ = position;
    return true;
}

bool StringStream::TellPosition(size_t* position) {
    if (position) *position = read_position_;
    return true;
}

bool StringStream::TotalSize(size_t* size) {
    if (size) *size = text_->size();
    return true;
}

bool StringStream::BytesAvailable(size_t* count) {
    // The string may have shrunk behind our back.
    if (count) *count = read_position_ < text_->size() ? text_->size() - read_position_ : 0;
    return true;
}

bool StringStream::ReserveSize(size_t size) {
    // Checked before reserve, which throws std::length_error above max_size.
    if (read_only_ || size > text_->max_size()) return false;
    try {
        text_->reserve(size);
    } catch (const std::bad_alloc&) {
        return false;  // the base runtime reports, it does not throw
    }
    return true;
}

}  // namespace talk_base
