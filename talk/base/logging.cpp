/*
 * Builds each log line in the calling thread's line buffer. When the LogEntry is destroyed, it
 * writes the line to standard error if its level reaches the stderr threshold, and to every sink
 * whose level it reaches. The sink list, the stderr threshold and the time-stamp and thread-id
 * switches are process-wide state. Each change to the sinks or the threshold recomputes
 * LogEntry::minLevel, which call sites test before building an entry. The log mutex serialises
 * sink changes with the writing of lines; being recursive, it lets a sink log, or lets a
 * sink-changing method call AddSink or UpdateMinLevel while already holding it.
 */
#include "talk/base/logging.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "talk/base/logline.h"
#include "talk/base/stream.h"

namespace talk_base {

namespace {

// Everything here is constant-initialised: it is valid before any static
// initialiser runs, so code that logs while the library loads is safe.
std::atomic<int> g_stderrLevel{LS_NONE};
// Time stamps start on and thread ids start off until SetTimeStamps or SetThreadIds changes them;
// AppendPrefix reads both without taking the mutex.
std::atomic<bool> g_timeStamps{true};
std::atomic<bool> g_threadIds{false};

// Guards the sink list and the writing of a line into the sinks. Recursive,
// so a sink may itself log. It is never destroyed: a thread may still log
// while the process exits.
pthread_mutex_t g_logMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// One registration; the same stream may appear in several entries, each with its own level.
struct Sink {
    StreamInterface* stream;
    int level;
};
// Made on the first AddSink, freed at exit; null means no sinks.
std::vector<Sink>* g_sinks = nullptr;

// Holds the log mutex for one scope, so every return path releases it.
class LogLock {
public:
    LogLock() { pthread_mutex_lock(&g_logMutex); }
    ~LogLock() { pthread_mutex_unlock(&g_logMutex); }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
};

// Frees the sink list when the process exits; the streams stay as they are.
struct SinkListRelease {
    ~SinkListRelease() {
        // Taken so that no thread is walking the list while it is freed.
        LogLock lock;
        delete g_sinks;
        g_sinks = nullptr;
    }
} g_sinkListRelease;

// The lowest of `start` and the levels of the sinks of `stream` (all sinks
// when null). The caller holds the log mutex.
int LowestLevel(StreamInterface* stream, int start) {
    // Example: with start LS_NONE (5) and sinks at levels 3 and 1, the result is 1; with no sinks
    // it is `start`.
    int lowest = start;
    if (g_sinks) {
        for (const Sink& sink : *g_sinks)
            if ((!stream || sink.stream == stream) && sink.level < lowest) lowest = sink.level;
    }
    return lowest;
}

// Indexed by level, so the order must follow LS_SENSITIVE (0) to LS_ERROR (4); LevelName checks
// the range before indexing.
const char* const kLevelNames[] = {"SENSITIVE", "VERBOSE", "INFO", "WARNING", "ERROR"};

// The system's text for an errno value, from whichever strerror_r the C
// library offers (strerror itself shares one buffer between threads).
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
    // Overload resolution on strerror_r's return type picks the variant. The XSI form returns int
    // (0 on success, with the text in the buffer); the GNU form returns the text itself, which
    // need not be in the buffer.
    return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*) { return result; }

std::string SystemErrorText(int error) {
    // Starts as an empty string so the buffer holds a valid string even if nothing is written into
    // it.
    char buffer[256] = "";
    return ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace

std::atomic<int> LogEntry::minLevel{LS_NONE};

const char* FindLabel(int value, const ConstantLabel* entries) {
    // Walks until the null label; null `entries` gives null, and among duplicate values the first
    // entry wins.
    if (!entries) return nullptr;
    for (const ConstantLabel* entry = entries; entry->label; ++entry)
        if (entry->value == value) return entry->label;
    return nullptr;
}

std::string ErrorName(int error, const ConstantLabel* entries) {
    if (error == 0) return "No error";
    if (const char* label = FindLabel(error, entries)) return label;
    // Example: -1 with no matching label gives "0xffffffff". The cast keeps the bits, and ten
    // characters plus the terminator fit in sixteen.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(error));
    return text;
}

int ParseLogLevel(const std::string& text) {
    static const ConstantLabel kNames[] = {{LS_SENSITIVE, "LS_SENSITIVE"},
                                           {LS_VERBOSE, "LS_VERBOSE"},
                                           {LS_INFO, "LS_INFO"},
                                           {LS_WARNING, "LS_WARNING"},
                                           {LS_ERROR, "LS_ERROR"},
                                           {0, nullptr}};
    for (const ConstantLabel* entry = kNames; entry->label; ++entry)
        if (text == entry->label) return entry->value;
    // Only a leading digit counts, so "-1" gives LS_NONE and "12abc" gives 12. A value beyond
    // INT_MAX, including strtoull's saturated overflow, gives INT_MAX.
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        return value > INT_MAX ? INT_MAX : static_cast<int>(value);
    }
    return LS_NONE;
}

std::string LogTimeStamp(time_t seconds, long microseconds) {
    char date[32];
    // FormatLogDate writes at most 25 characters and no terminator, and returns 0 when the
    // conversion fails, leaving the date empty.
    const size_t length = FormatLogDate(seconds, date);
    date[length] = '\0';
    char text[64];
    // Example: 417123 microseconds gives ":417"; the % 1000 keeps three digits even for an
    // out-of-range value.
    std::snprintf(text, sizeof text, "[%s:%03ld] ", date, (microseconds / 1000) % 1000);
    return text;
}

// Takes the thread's line buffer (a spare one when that buffer is in use) and writes the prefix at
// once, so the streamed message follows it; the destructor releases the buffer.
LogEntry::LogEntry(const char* file, int line, LogLevel level, LogErrorKind kind, int error)
    : line_(LogLine::Begin()), stream_(&line_->stream()), level_(level), kind_(kind), error_(error) {
    AppendPrefix(line_, file, line, level);
}

void LogEntry::AppendPrefix(LogLine* to, const char* file, int line, LogLevel level) {
    if (g_timeStamps.load(std::memory_order_relaxed)) {
        // One reading gives both the second and its milliseconds.
        timeval now;
        gettimeofday(&now, nullptr);
        to->AppendTimeStamp(now);
    }
    if (g_threadIds.load(std::memory_order_relaxed)) to->AppendThreadId();
    const char* name = LevelName(level);
    to->Append(name, strlen(name));
    to->Append('(');
    const char* base = BaseName(file);
    to->Append(base, strlen(base));
    to->Append(':');
    to->AppendDecimal(line);
    to->Append("): ", 3);
}

std::string LogEntry::FormatLine(const char* file, int line, LogLevel level, const std::string& text) {
    // Borrows a line of its own and copies the text out before End, which releases the buffer and,
    // for a spare line, frees it.
    LogLine* built = LogLine::Begin();
    AppendPrefix(built, file, line, level);
    built->Append(text.data(), text.size());
    built->Append('\n');
    std::string whole(built->data(), built->size());
    built->End();
    return whole;
}

LogEntry::~LogEntry() {
    // Example: error 2 with ERRKIND_ERRNO adds " : [0x00000002]", then a space and the system's
    // text for 2, then the newline.
    if (kind_ != ERRKIND_NONE) {
        char value[32];
        const int length = std::snprintf(value, sizeof value, " : [0x%08x]", static_cast<unsigned>(error_));
        line_->Append(value, static_cast<size_t>(length));
        if (kind_ == ERRKIND_ERRNO) {
            const std::string text = SystemErrorText(error_);
            line_->Append(' ');
            line_->Append(text.data(), text.size());
        }
    }
    line_->Append('\n');
    const char* text = line_->data();
    const size_t length = line_->size();

    // Standard error is written without the log mutex; only the sink walk below is serialised.
    if (level_ >= g_stderrLevel.load(std::memory_order_relaxed)) {
        std::cerr.write(text, static_cast<std::streamsize>(length));
        std::cerr.flush();
    }
    {
        // Keeps the sink list stable while the line is written. A sink that logs re-enters the
        // mutex, and its nested line gets a spare buffer because this one is still busy.
        LogLock lock;
        if (g_sinks) {
            for (const Sink& sink : *g_sinks)
                if (level_ >= sink.level) WriteToSink(sink.stream, text, length);
        }
    }
    line_->End();
}

void LogEntry::AddSink(StreamInterface* stream, int level) {
    if (!stream) return;
    LogLock lock;
    // The list is made on demand, so adding a sink works however early in start-up it happens.
    if (!g_sinks) g_sinks = new std::vector<Sink>;
    g_sinks->push_back(Sink{stream, level});
    UpdateMinLevel();
}

void LogEntry::RemoveSink(StreamInterface* stream) {
    LogLock lock;
    if (!g_sinks) return;
    for (auto it = g_sinks->begin(); it != g_sinks->end(); ++it) {
        // Only the first entry for the stream is removed; any other registration of it stays and
        // keeps receiving lines. The stream is not deleted.
        if (it->stream == stream) {
            g_sinks->erase(it);
            break;
        }
    }
    UpdateMinLevel();
}

void LogEntry::ReplaceSinks(StreamInterface* stream, int level) {
    LogLock lock;
    if (g_sinks) {
        // Each stream is deleted once, even when registered twice, and the
        // stream being installed is kept even when it was registered before.
        std::vector<StreamInterface*> doomed;
        for (const Sink& sink : *g_sinks) {
            if (sink.stream == stream) continue;
            bool seen = false;
            for (StreamInterface* other : doomed) seen = seen || other == sink.stream;
            if (!seen) doomed.push_back(sink.stream);
        }
        g_sinks->clear();
        for (StreamInterface* old : doomed) delete old;
    }
    // The mutex is recursive, so AddSink can take it again here.
    if (stream) AddSink(stream, level);
    UpdateMinLevel();
}

bool LogEntry::SwapSink(StreamInterface* old, StreamInterface* stream, int level) {
    LogLock lock;
    bool found = false;
    if (g_sinks) {
        // Every entry of `old` is removed, unlike RemoveSink, which drops only the first.
        for (auto it = g_sinks->begin(); it != g_sinks->end();) {
            if (it->stream == old) {
                it = g_sinks->erase(it);
                found = true;
            } else {
                ++it;
            }
        }
    }
    if (stream) AddSink(stream, level);
    UpdateMinLevel();
    return found;
}

int LogEntry::LowestSinkLevel(StreamInterface* stream) {
    LogLock lock;
    // Starting from LS_NONE makes LS_NONE the answer when no entry matches.
    return LowestLevel(stream, LS_NONE);
}

void LogEntry::SetStderrLevel(int level) {
    g_stderrLevel.store(level, std::memory_order_relaxed);
    UpdateMinLevel();
}

int LogEntry::StderrLevel() { return g_stderrLevel.load(std::memory_order_relaxed); }

// Example: a stderr threshold of LS_WARNING (3) and sinks at LS_INFO (2) and LS_ERROR (4) give 2,
// so INFO lines are built and VERBOSE ones are not.
void LogEntry::UpdateMinLevel() {
    LogLock lock;
    minLevel.store(LowestLevel(nullptr, g_stderrLevel.load(std::memory_order_relaxed)),
                   std::memory_order_relaxed);
}

// No recompute of minLevel is needed: these switches change only the prefix, not which lines pass.
void LogEntry::SetTimeStamps(bool on) { g_timeStamps.store(on, std::memory_order_relaxed); }

void LogEntry::SetThreadIds(bool on) { g_threadIds.store(on, std::memory_order_relaxed); }

bool LogEntry::TimeStampsOn() { return g_timeStamps.load(std::memory_order_relaxed); }

bool LogEntry::ThreadIdsOn() { return g_threadIds.load(std::memory_order_relaxed); }

// On a recursive mutex the trylock also succeeds when this thread already holds it, and each
// success needs its own UnlockSinks.
bool LogEntry::TryLockSinks() { return pthread_mutex_trylock(&g_logMutex) == 0; }

void LogEntry::UnlockSinks() { pthread_mutex_unlock(&g_logMutex); }

const char* LogEntry::LevelName(int level) {
    // LS_NONE (5) and any other out-of-range value give "<unknown>" instead of reading past
    // kLevelNames.
    if (level < LS_SENSITIVE || level > LS_ERROR) return "<unknown>";
    return kLevelNames[level];
}

const char* LogEntry::BaseName(const char* path) {
    if (!path) return "";
    // Example: "talk/base/x.cc" gives "x.cc"; a path ending in a separator gives an empty name.
    const char* base = path;
    for (const char* at = path; *at; ++at)
        if (*at == '/' || *at == '\\') base = at + 1;
    return base;
}

void LogEntry::WriteToSink(StreamInterface* stream, const char* line, size_t length) {
    // Neither the written count nor an error reaches the caller.
    stream->WriteAllBytes(line, length, nullptr, nullptr);
}

}  // namespace talk_base
