#include "talk/base/logline.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

namespace talk_base {

namespace {

// Counts the forks this process has come from; a thread's cached id is
// only good in the process that cached it.
std::atomic<unsigned> g_fork_generation{0};

void CountFork() { g_fork_generation.fetch_add(1, std::memory_order_relaxed); }

struct ForkWatch {
    ForkWatch() { pthread_atfork(nullptr, nullptr, &CountFork); }
} g_fork_watch;

// The calling thread's line: storage of plain bytes, made into a LogLine on
// the thread's first line and never destroyed (see the header).
thread_local LogLine* t_line = nullptr;
alignas(LogLine) thread_local unsigned char t_line_storage[sizeof(LogLine)];

const std::ios_base::fmtflags kDefaultFlags = std::ios_base::dec | std::ios_base::skipws;

size_t AppendHex(unsigned long value, char* out) {
    char digits[2 * sizeof value];
    size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    for (size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

}  // namespace

void LineBuffer::Begin(char* fixed, size_t capacity) {
    heap_.reset();
    setp(fixed, fixed + capacity);
}

void LineBuffer::End() {
    heap_.reset();
    setp(nullptr, nullptr);
}

void LineBuffer::Append(const char* text, size_t length) {
    if (static_cast<size_t>(epptr() - pptr()) < length) Grow(length);
    memcpy(pptr(), text, length);
    // pbump takes an int: a longer piece moves the pointer in steps.
    while (length > 0) {
        const int step = length > 1u << 30 ? 1 << 30 : static_cast<int>(length);
        pbump(step);
        length -= static_cast<size_t>(step);
    }
}

void LineBuffer::Grow(size_t more) {
    const size_t used = size();
    size_t capacity = 2 * static_cast<size_t>(epptr() - pbase());
    if (capacity < used + more) capacity = used + more;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (used > 0) memcpy(bigger.get(), pbase(), used);
    heap_ = std::move(bigger);  // the old heap buffer, if any, goes only now
    setp(heap_.get(), heap_.get() + capacity);
    for (size_t moved = 0; moved < used;) {
        const int step = used - moved > 1u << 30 ? 1 << 30 : static_cast<int>(used - moved);
        pbump(step);
        moved += static_cast<size_t>(step);
    }
}

LineBuffer::int_type LineBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Append(traits_type::to_char_type(c));
    return c;
}

std::streamsize LineBuffer::xsputn(const char* text, std::streamsize length) {
    if (length > 0) Append(text, static_cast<size_t>(length));
    return length;
}

LogLine::LogLine() : stream_(&buffer_) {}

LogLine* LogLine::Begin() {
    if (!t_line) t_line = new (t_line_storage) LogLine;
    LogLine* line = t_line;
    if (line->busy_) {
        line = new LogLine;
        line->spare_ = true;
    }
    line->busy_ = true;
    line->buffer_.Begin(line->fixed_, kFixedLength);
    // What an earlier line's message left in the stream's state (a failed
    // insertion, a base or a width) must not reach this one.
    std::ostream& stream = line->stream_;
    if (stream.rdstate() != std::ios_base::goodbit) stream.clear();
    if (stream.flags() != kDefaultFlags) stream.flags(kDefaultFlags);
    if (stream.width() != 0) stream.width(0);
    if (stream.precision() != 6) stream.precision(6);
    if (stream.fill() != ' ') stream.fill(' ');
    return line;
}

void LogLine::End() {
    buffer_.End();
    busy_ = false;
    if (spare_) delete this;
}

void LogLine::AppendDecimal(long value) {
    char digits[24];
    size_t count = 0;
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : value;
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[sizeof digits - 1 - count++] = '-';
    Append(digits + sizeof digits - count, count);
}

void LogLine::AppendTimeStamp(const timeval& now) {
    // The date changes once a second (or when the time zone is set anew).
    if (now.tv_sec != date_second_ || ::timezone != date_zone_) {
        date_length_ = FormatLogDate(now.tv_sec, date_);
        date_second_ = now.tv_sec;
        date_zone_ = ::timezone;
    }
    const long ms = (now.tv_usec / 1000) % 1000;
    char text[8] = {':', static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                    static_cast<char>('0' + ms % 10), ']', ' '};
    Append('[');
    Append(date_, date_length_);
    Append(text, 6);
}

void LogLine::AppendThreadId() {
    const unsigned generation = g_fork_generation.load(std::memory_order_relaxed);
    if (generation != tid_generation_) {
        tid_[0] = '[';
        tid_length_ = 1 + AppendHex(static_cast<unsigned long>(syscall(SYS_gettid)), tid_ + 1);
        tid_[tid_length_++] = ']';
        tid_[tid_length_++] = ' ';
        tid_generation_ = generation;
    }
    Append(tid_, tid_length_);
}

size_t FormatLogDate(time_t seconds, char* out) {
    // The same text as ctime, but in buffers of our own: ctime's result
    // buffer is shared by the whole process.
    struct tm parts;
    char date[32];
    if (!localtime_r(&seconds, &parts) || !asctime_r(&parts, date)) return 0;
    size_t length = strnlen(date, sizeof date);
    if (length > 0 && date[length - 1] == '\n') --length;
    if (length > 25) length = 25;
    memcpy(out, date, length);
    return length;
}

}  // namespace talk_base
