#pragma once
// Levelled logging. A call site tests LogEntry::minLevel first (one relaxed
// load and one comparison); only when the level passes does it build a
// LogEntry on its own stack, stream the message into it, and let the entry's
// destructor hand the finished line to standard error and to the sinks.
//
//   LOG(LS_INFO) << "downloaded " << bytes << " bytes";
//   LOG_ERRNO(LS_ERROR) << "open failed";          // adds errno and its text
//   LOG_AT("thread", 183, LS_WARNING) << "...";    // a fixed source and line
//
// Line format:
//   "[Thu Dec 10 03:10:39 2026:417] " when time stamps are on,
//   "[3f2a] " (kernel thread id, hex) when thread ids are on,
//   level name "(" source base name ":" line "): " message,
//   " : [0x%08x]" and, for errno values, " " and the system's text,
//   "\n".
#include <cerrno>
#include <atomic>
#include <ctime>
#include <sstream>
#include <string>

namespace talk_base {

class StreamInterface;

// Fixed to int, so that any int value is a valid (if unnamed) level or kind.
enum LogLevel : int {
    LS_SENSITIVE = 0,
    LS_VERBOSE = 1,
    LS_INFO = 2,
    LS_WARNING = 3,
    LS_ERROR = 4,
    LS_NONE = 5,  // as a threshold: nothing passes
};

enum LogErrorKind : int {
    ERRKIND_NONE = 0,   // the line carries no error value
    ERRKIND_ERRNO = 1,  // the value is an errno value: its system text is added
};

// Arrays of these end with an entry whose label is null.
struct ConstantLabel {
    int value;
    const char* label;
};

// The label of the first entry with `value`; null when there is none.
const char* FindLabel(int value, const ConstantLabel* entries);
// "No error" for 0, else the matching label, else "0x%08x".
std::string ErrorName(int error, const ConstantLabel* entries);
// "LS_SENSITIVE" .. "LS_ERROR" give 0..4, a text starting with a digit its
// leading decimal number, anything else LS_NONE.
int ParseLogLevel(const std::string& text);

// The time-stamp prefix for a wall-clock reading: "[", the date as ctime
// prints it (local time, without the newline), ":", the milliseconds of that
// same reading as three digits, "] ".
std::string LogTimeStamp(time_t seconds, long microseconds);

class LogLine;

class LogEntry {
public:
    LogEntry(const char* file, int line, LogLevel level, LogErrorKind kind = ERRKIND_NONE,
             int error = 0);
    ~LogEntry();
    LogEntry(const LogEntry&) = delete;
    LogEntry& operator=(const LogEntry&) = delete;

    std::ostream& stream() { return *stream_; }

    // The lowest level any line goes anywhere at: min(stderr threshold, sink
    // levels). Constant-initialised, so valid before any static initialiser
    // runs, and safe to read from any thread.
    static std::atomic<int> minLevel;
    static bool IsEnabled(int level) {
        return minLevel.load(std::memory_order_relaxed) <= level;
    }

    // Sinks get every line whose level is at least theirs, in registration
    // order. The log does not own a sink until ReplaceSinks drops it, which
    // deletes it.
    static void AddSink(StreamInterface* stream, int level);
    static void RemoveSink(StreamInterface* stream);
    static void ReplaceSinks(StreamInterface* stream, int level);
    // Puts `stream` (when not null) at `level` in the place of `old` in one
    // step under the log mutex, so that each line goes to exactly one of the
    // two; `old` is not deleted. False when `old` had no entry.
    static bool SwapSink(StreamInterface* old, StreamInterface* stream, int level);
    // Lowest level among the entries of `stream` (all entries when null);
    // LS_NONE when none matches.
    static int LowestSinkLevel(StreamInterface* stream);

    static void SetStderrLevel(int level);
    static int StderrLevel();
    static void UpdateMinLevel();
    static void SetTimeStamps(bool on);
    static void SetThreadIds(bool on);
    static bool TimeStampsOn();
    static bool ThreadIdsOn();

    // For a crash handler, which must not wait: takes the log mutex only
    // when no other thread holds it. UnlockSinks after a true answer.
    static bool TryLockSinks();
    static void UnlockSinks();

    // A whole line, as a call site at `file`:`line` and `level` with the
    // message `text` would write it now, from the calling thread; for a
    // sink that has a line of its own to write.
    static std::string FormatLine(const char* file, int line, LogLevel level, const std::string& text);

    static const char* LevelName(int level);
    // The part after the last '/' or '\'; the whole path when it has neither.
    static const char* BaseName(const char* path);
    static void WriteToSink(StreamInterface* stream, const char* line, size_t length);
    static void WriteToSink(StreamInterface* stream, const std::string& line) {
        WriteToSink(stream, line.data(), line.size());
    }

private:
    // The line's prefix: time stamp, thread id, level, source and ": ".
    static void AppendPrefix(LogLine* to, const char* file, int line, LogLevel level);

    LogLine* line_;  // the calling thread's line buffer (see logline.h)
    std::ostream* stream_;
    int level_;
    int kind_;
    int error_;
};

// Turns the streamed expression into void so a call site is one expression.
struct LogVoidify {
    void operator&(std::ostream&) {}
};

}  // namespace talk_base

// A log line at an int `level`, from `file` and `line`, with an error value
// of `kind`. Nothing after the test runs when the level is disabled.
#define LOG_LINE(level, file, line, kind, error)                                         \
    !talk_base::LogEntry::IsEnabled(level)                                               \
        ? (void)0                                                                        \
        : talk_base::LogVoidify() &                                                      \
              talk_base::LogEntry((file), (line), static_cast<talk_base::LogLevel>(level), \
                                  (kind), (error))                                       \
                  .stream()

#define LOG(sev) LOG_LINE(talk_base::sev, __FILE__, __LINE__, talk_base::ERRKIND_NONE, 0)
// A level held in a variable.
#define LOG_V(level) LOG_LINE((level), __FILE__, __LINE__, talk_base::ERRKIND_NONE, 0)
// An error value of a kind: LOG_E(LS_ERROR, ERRNO, err).
#define LOG_E(sev, kind, error) \
    LOG_LINE(talk_base::sev, __FILE__, __LINE__, talk_base::ERRKIND_##kind, (error))
#define LOG_ERRNO(sev) LOG_E(sev, ERRNO, errno)
// Lines whose source name and line number are fixed texts of the system.
#define LOG_AT(file, line, sev) LOG_LINE(talk_base::sev, file, line, talk_base::ERRKIND_NONE, 0)
#define LOG_AT_ERRNO(file, line, sev) \
    LOG_LINE(talk_base::sev, file, line, talk_base::ERRKIND_ERRNO, errno)
