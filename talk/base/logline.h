#pragma once
// The text of one log line while it is built. Each thread keeps one line
// buffer and one output stream over it for all its lines, so that building
// a line allocates nothing (unless the line outgrows the buffer) and makes
// no stream; the parts of the prefix that rarely change, the date of the
// current second and the thread id, are kept with them.
//
// Used only by the thread that builds the line. A line begun while another
// line of the same thread is still being built (a value whose output
// operator itself logs) gets a buffer and stream of its own.
//
// The per-thread part lives in thread-local storage and is never destroyed,
// so that a thread that logs keeps no destructor of this library pending
// (which would hold the library loaded) and nothing is left on the heap
// when the thread ends.
#include <sys/time.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>

namespace talk_base {

// A put area over a fixed buffer that moves to the heap when a line
// outgrows it; the heap buffer is freed when the line ends.
class LineBuffer : public std::streambuf {
public:
    void Begin(char* fixed, size_t capacity);
    void End();
    void Append(const char* text, size_t length);
    void Append(char c) {
        if (pptr() == epptr()) Grow(1);
        *pptr() = c;
        pbump(1);
    }
    const char* data() const { return pbase(); }
    size_t size() const { return static_cast<size_t>(pptr() - pbase()); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize length) override;

private:
    void Grow(size_t more);
    std::unique_ptr<char[]> heap_;
};

class LogLine {
public:
    // An empty line of the calling thread, its stream in the default state.
    static LogLine* Begin();
    // Done with the line; it must not be used afterwards.
    void End();

    std::ostream& stream() { return stream_; }
    void Append(const char* text, size_t length) { buffer_.Append(text, length); }
    void Append(char c) { buffer_.Append(c); }
    void AppendDecimal(long value);
    // "[" date ":" milliseconds "] ", the date as ctime prints it, both from
    // the one reading `now`.
    void AppendTimeStamp(const timeval& now);
    // "[" kernel thread id in hexadecimal "] ".
    void AppendThreadId();

    const char* data() const { return buffer_.data(); }
    size_t size() const { return buffer_.size(); }

    LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

private:
    static const size_t kFixedLength = 480;

    LineBuffer buffer_;
    std::ostream stream_;
    bool busy_ = false;
    bool spare_ = false;  // made for a line inside another line: deleted at its end
    // The date text of date_second_ (in the time zone of date_zone_).
    time_t date_second_ = -1;
    long date_zone_ = 0;
    size_t date_length_ = 0;
    char date_[32];
    // The thread id text, valid while tid_generation_ is the process's fork
    // generation (a child process's thread has another id).
    unsigned tid_generation_ = ~0u;
    size_t tid_length_ = 0;
    char tid_[24];
    char fixed_[kFixedLength];
};

// The date as ctime prints it, without the newline, into `out` (at least
// 26 bytes); its length (0 when the time cannot be converted).
size_t FormatLogDate(time_t seconds, char* out);

}  // namespace talk_base
