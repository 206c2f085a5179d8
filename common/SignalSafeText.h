#pragma once
// Text building for code that may run inside a signal handler: a fixed
// buffer on the caller's stack or in static storage, no allocation, no lock,
// no locale. What does not fit is cut off (the buffer always stays
// zero-terminated).
//
// Dates are computed from a Unix time and a UTC offset taken earlier
// (localtime_r is not safe in a handler: it may lock and read files).
#include <cstddef>
#include <ctime>

namespace qmkhelpers {

class SignalSafeText {
public:
    SignalSafeText(char* buffer, size_t capacity);

    SignalSafeText& add(const char* text);
    SignalSafeText& add(const char* text, size_t length);
    SignalSafeText& addChar(char c);
    SignalSafeText& addDecimal(long long value);
    // Lower-case hex digits, no prefix.
    SignalSafeText& addHex(unsigned long long value);
    // At least `width` digits, padded with `pad`.
    SignalSafeText& addPadded(long long value, int width, char pad);

    // "Dec 10 03:10:39", as syslog stamps its messages.
    SignalSafeText& addSyslogDate(time_t seconds, long utcOffset);
    // "Thu Dec 10 03:10:39 2026", as ctime prints a date.
    SignalSafeText& addCtimeDate(time_t seconds, long utcOffset);

    const char* text() const { return buffer_; }
    size_t length() const { return length_; }
    void clear();

private:
    char* buffer_;
    size_t capacity_;
    size_t length_;
};

// The local time's offset from UTC in seconds at `when`, for the date
// formats above. Not for signal handlers.
long localUtcOffset(time_t when);

}  // namespace qmkhelpers
