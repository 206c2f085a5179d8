#pragma once
// A fixed-capacity ring of bytes: the arithmetic of FifoBuffer, without its
// lock, stream state or notifications. Stored bytes run from the read
// position and wrap at the end of the array; copies in and out are made in
// at most two pieces.
#include <cstddef>

namespace talk_base {

class ByteRing {
public:
    explicit ByteRing(size_t capacity);
    ~ByteRing();
    ByteRing(const ByteRing&) = delete;
    ByteRing& operator=(const ByteRing&) = delete;

    size_t capacity() const { return capacity_; }
    size_t size() const { return size_; }
    size_t room() const { return capacity_ - size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ >= capacity_; }

    // Copies up to `length` bytes into the free space `offset` bytes past the
    // stored ones; returns the count copied. The bytes are stored only once
    // Commit counts them.
    size_t CopyIn(const void* data, size_t length, size_t offset);
    // Copies up to `length` stored bytes, starting `offset` bytes past the
    // oldest, into `buffer`; returns the count. Nothing is removed.
    size_t CopyOut(void* buffer, size_t length, size_t offset) const;

    void Commit(size_t count);   // count more bytes are stored (at most room())
    void Consume(size_t count);  // the count oldest bytes are removed (at most size())

    // The oldest stored bytes up to the array's end.
    const char* ReadSpan(size_t* available) const;
    // Where the oldest min(length, size()) stored bytes are: up to two
    // pieces, the second empty unless they wrap. Returns their count.
    size_t ReadSpans(size_t length, const char** first, size_t* first_length, const char** second,
                     size_t* second_length) const;
    // The free space after the stored bytes, up to the array's end or up to
    // the oldest byte when the free space wraps.
    char* WriteSpan(size_t* room);

    // Moves the stored bytes to the start of a new array of `capacity`
    // bytes. False, and nothing changed, when they would not fit. The old
    // array is freed, or handed to *old when given (to be freed with
    // delete[] by the caller, who may still be reading from it).
    bool Resize(size_t capacity, char** old = nullptr);

private:
    size_t WrapIndex(size_t index) const { return capacity_ ? index % capacity_ : 0; }

    char* bytes_;
    size_t capacity_;
    size_t read_;
    size_t size_;
};

}  // namespace talk_base
