#include "common/CrashHandler.h"

#include "common/SignalSafeText.h"
#include "common/SystemLog.h"
#include "talk/base/logging.h"
#include "talk/base/logoptions.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace qmkhelpers {

namespace {

const int kCrashSignals[] = {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS};
const int kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
const int kMaxFrames = 10;
const size_t kFrameTextLength = 512;
// How long a second crashing thread gives the first to end the process.
const long kSecondCrashWaitMs = 2000;
// Tries at the logging locks, 1 ms apart.
const int kLogLockAttempts = 100;

std::mutex g_installMutex;
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
std::atomic<long> g_utcOffset{0};

// One handler run at a time: the first crash owns the static buffers below.
std::atomic<bool> g_crashing{false};
char g_frameTexts[kMaxFrames][kFrameTextLength];
char g_logLines[kMaxFrames + 1][kFrameTextLength + 128];
char g_mapsChunk[8192];

// Puts the replaced actions back before this code can go away: at exit, or
// when the library holding it is unloaded.
struct RestoreAtUnload {
    ~RestoreAtUnload() { uninstallCrashHandlers(); }
} g_restoreAtUnload;

unsigned long long parseHex(const char*& at, const char* end) {
    unsigned long long value = 0;
    for (; at < end; ++at) {
        const char c = *at;
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else break;
        value = value * 16 + static_cast<unsigned long long>(digit);
    }
    return value;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
// Names the frames that fall into it: "path(+0xoffset) [0xaddress]".
void nameFramesIn(const char* line, const char* end, void* const* frames, int count, bool* named) {
    const char* at = line;
    const unsigned long long start = parseHex(at, end);
    if (at >= end || *at != '-') return;
    ++at;
    const unsigned long long stop = parseHex(at, end);
    int field = 0;
    unsigned long long fileOffset = 0;
    const char* path = nullptr;
    while (at < end && field < 4) {  // perms, offset, dev, inode
        while (at < end && *at == ' ') ++at;
        ++field;
        if (field == 2) fileOffset = parseHex(at, end);
        while (at < end && *at != ' ') ++at;
    }
    while (at < end && *at == ' ') ++at;
    if (at < end) path = at;

    for (int i = 0; i < count; ++i) {
        const unsigned long long address = reinterpret_cast<unsigned long long>(frames[i]);
        if (named[i] || address < start || address >= stop) continue;
        SignalSafeText text(g_frameTexts[i], kFrameTextLength);
        if (path) text.add(path, static_cast<size_t>(end - path));
        text.add("(+0x").addHex(address - start + fileOffset).add(") [0x").addHex(address).addChar(']');
        named[i] = true;
    }
}

// The frame texts: the object and offset of each address from the
// process's memory map, read with plain system calls.
void nameFrames(void* const* frames, int count) {
    bool named[kMaxFrames] = {};
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        size_t kept = 0;
        for (;;) {
            const ssize_t n = read(fd, g_mapsChunk + kept, sizeof g_mapsChunk - kept);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            size_t filled = kept + static_cast<size_t>(n);
            const char* lineStart = g_mapsChunk;
            const char* limit = g_mapsChunk + filled;
            for (const char* at = lineStart; at < limit; ++at) {
                if (*at != '\n') continue;
                nameFramesIn(lineStart, at, frames, count, named);
                lineStart = at + 1;
            }
            kept = static_cast<size_t>(limit - lineStart);
            // A line longer than the whole chunk is skipped.
            if (kept == sizeof g_mapsChunk) kept = 0;
            std::memmove(g_mapsChunk, lineStart, kept);
        }
        close(fd);
    }
    for (int i = 0; i < count; ++i) {
        if (named[i]) continue;
        SignalSafeText text(g_frameTexts[i], kFrameTextLength);
        text.add("[0x").addHex(reinterpret_cast<unsigned long long>(frames[i])).addChar(']');
    }
}

// A log line as the log writes one at LS_ERROR from this file.
void buildLogLine(SignalSafeText& line, int sourceLine, const char* message, size_t length) {
    if (talk_base::LogEntry::TimeStampsOn()) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        line.addChar('[').addCtimeDate(now.tv_sec, g_utcOffset.load()).addChar(':');
        line.addPadded(now.tv_nsec / 1000000, 3, '0').add("] ");
    }
    if (talk_base::LogEntry::ThreadIdsOn())
        line.addChar('[').addHex(static_cast<unsigned long long>(syscall(SYS_gettid))).add("] ");
    line.add(talk_base::LogEntry::LevelName(talk_base::LS_ERROR)).addChar('(');
    line.add(talk_base::LogEntry::BaseName(__FILE__)).addChar(':').addDecimal(sourceLine).add("): ");
    line.add(message, length).addChar('\n');
}

void waitMs(long ms) {
    timespec pause = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// The log lines, when LS_ERROR lines go anywhere: to standard error when its
// threshold lets them, and to the log file when its locks are free.
void writeLogLines(int signalNumber, int frameCount) {
    if (!talk_base::LogEntry::IsEnabled(talk_base::LS_ERROR)) return;
    char message[64];
    SignalSafeText signalText(message, sizeof message);
    signalText.add("Error: signal ").addDecimal(signalNumber);

    static char all[sizeof g_logLines];
    SignalSafeText lines(all, sizeof all);
    SignalSafeText first(g_logLines[0], sizeof g_logLines[0]);
    buildLogLine(first, __LINE__, signalText.text(), signalText.length());
    lines.add(first.text(), first.length());
    for (int i = 0; i < frameCount; ++i) {
        SignalSafeText frame(g_logLines[i + 1], sizeof g_logLines[i + 1]);
        buildLogLine(frame, __LINE__, g_frameTexts[i], std::strlen(g_frameTexts[i]));
        lines.add(frame.text(), frame.length());
    }
    if (talk_base::LogEntry::StderrLevel() <= talk_base::LS_ERROR)
        writeAll(STDERR_FILENO, lines.text(), lines.length());
    // A lock held for a moment (the logger thread passing a batch to the
    // file) is tried again a few times; one held for longer (a thread stuck
    // or crashed inside logging) costs the log file lines, not the report.
    for (int attempt = 0; attempt < kLogLockAttempts; ++attempt) {
        bool busy = false;
        if (talk_base::WriteToLogFileNow(lines.text(), lines.length(), &busy) || !busy) return;
        waitMs(1);
    }
}

void sendToSystemLog(const char* text) {
    char buffer[kFrameTextLength + 2];
    SignalSafeText line(buffer, sizeof buffer);
    line.add(text).addChar('\n');
    sendSystemLogNow(line.text(), line.length());
}

void resendWithDefaultAction(int signalNumber) {
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    kill(getpid(), signalNumber);
}

}  // namespace

void crashSignalHandler(int signalNumber) {
    const int savedErrno = errno;
    if (g_crashing.exchange(true)) {
        // Another thread is writing its report and will end the process.
        waitMs(kSecondCrashWaitMs);
        resendWithDefaultAction(signalNumber);
        errno = savedErrno;
        return;
    }
    void* frames[kMaxFrames];
    const int frameCount = backtrace(frames, kMaxFrames);

    char buffer[64];
    SignalSafeText header(buffer, sizeof buffer);
    header.add("Quillmark Error: signal ").addDecimal(signalNumber).addChar('\n');
    sendSystemLogNow(header.text(), header.length());

    nameFrames(frames, frameCount > 0 ? frameCount : 0);
    for (int i = 0; i < frameCount; ++i) sendToSystemLog(g_frameTexts[i]);
    writeLogLines(signalNumber, frameCount > 0 ? frameCount : 0);

    resendWithDefaultAction(signalNumber);
    errno = savedErrno;
}

void uninstallCrashHandlers() {
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (!g_installed) return;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &g_previous[i], nullptr);
    // The handler is no longer reached: its socket goes too, or every load
    // of the library would keep one descriptor.
    closeSystemLogNow();
    g_installed = false;
}

void installCrashHandlers() {
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (g_installed) return;
    // The first backtrace loads the unwinder, which allocates: do it now.
    void* warmUp[2];
    backtrace(warmUp, 2);
    prepareSystemLogNow();
    g_utcOffset.store(localUtcOffset(time(nullptr)));

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = crashSignalHandler;
    sigemptyset(&action.sa_mask);
    // On a thread that has an alternate stack (a stack overflow leaves no
    // room on the normal one), the handler runs there.
    action.sa_flags = SA_ONSTACK;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &action, &g_previous[i]);
    g_installed = true;
}

}  // namespace qmkhelpers
