#include "talk/base/logoptions.h"

#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "talk/base/logging.h"
#include "talk/base/qmklogger.h"
#include "talk/base/stringsplit.h"

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso_handle);
extern "C" void* __dso_handle;

namespace talk_base {

namespace {

const size_t kLogRingLength = 65536;
// A log file stops here, however often its callers log: a week of files
// (the log set-up prunes older ones) must not fill the disk.
const size_t kLogFileLimit = 8 * 1024 * 1024;

std::atomic<bool> g_configured{false};

// The file logger made here, and whether its shut-down is registered.
pthread_mutex_t g_logger_mutex = PTHREAD_MUTEX_INITIALIZER;
QMKLogger* g_logger = nullptr;
bool g_shutdown_registered = false;

void ShutDownAtExit(void*) { ShutDownLogFile(); }

// Puts `successor` (or nothing) in the place of the logger made here, in one
// step, and only then deletes the logger: lines logged meanwhile go to the
// successor, and the deletion writes out what the logger's ring still holds.
// The deletion joins "LoggerThread", so it must not run under the log mutex,
// which that thread may need for a line of its own.
void RetireLogger(QMKLogger* logger, QMKLogger* successor = nullptr, int level = LS_NONE) {
    // Gone already when someone else's ReplaceSinks took it away.
    if (LogEntry::SwapSink(logger, successor, level)) delete logger;
}

QMKLogger* OpenLogger(const char* path, bool encrypt) {
    QMKLogger* logger = new QMKLogger(kLogRingLength);
    if (!path || !logger->OpenFile(path, "wb") || !logger->MakeUnbuffered()) {
        delete logger;
        return nullptr;
    }
    logger->encryptWrites = encrypt;
    logger->LimitFileSize(kLogFileLimit);
    return logger;
}

}  // namespace

void ApplyLogOptions(const char* options, const char* path) {
    int stderr_level = LogEntry::StderrLevel();
    int file_level = LogEntry::LowestSinkLevel(nullptr);
    bool encrypt = false;

    std::vector<std::string> words;
    SplitOn(options ? options : "", ' ', &words);
    int level = LS_VERBOSE;
    for (const std::string& word : words) {
        if (word == "tstamp") LogEntry::SetTimeStamps(true);
        else if (word == "thread") LogEntry::SetThreadIds(true);
        else if (word == "sensitive") level = LS_SENSITIVE;
        else if (word == "verbose") level = LS_VERBOSE;
        else if (word == "info") level = LS_INFO;
        else if (word == "warning") level = LS_WARNING;
        else if (word == "error") level = LS_ERROR;
        else if (word == "none") level = LS_NONE;
        else if (word == "file") file_level = level;
        else if (word == "debug") stderr_level = level;
        else if (word == "encrypt") encrypt = true;
    }

    QMKLogger* logger = file_level != LS_NONE ? OpenLogger(path, encrypt) : nullptr;

    LogEntry::SetStderrLevel(stderr_level);
    pthread_mutex_lock(&g_logger_mutex);
    QMKLogger* earlier = g_logger;
    g_logger = logger;
    if (logger && !g_shutdown_registered) {
        // Registered against this library's handle: runs at exit and also
        // when the library is unloaded, before its static objects go.
        g_shutdown_registered = __cxa_atexit(ShutDownAtExit, nullptr, &__dso_handle) == 0;
    }
    pthread_mutex_unlock(&g_logger_mutex);
    // The new file takes over before the old one is drained and closed.
    if (earlier) RetireLogger(earlier, logger, file_level);
    LogEntry::ReplaceSinks(logger, file_level);
}

void ShutDownLogFile() {
    pthread_mutex_lock(&g_logger_mutex);
    QMKLogger* logger = g_logger;
    g_logger = nullptr;
    pthread_mutex_unlock(&g_logger_mutex);
    if (logger) RetireLogger(logger);
}

bool WriteToLogFileNow(const char* text, size_t length, bool* busy) {
    bool locked = pthread_mutex_trylock(&g_logger_mutex) == 0;
    bool written = false;
    // The logger is alive while it is g_logger: it is retired only after it
    // has been taken out of g_logger under this mutex.
    if (locked && g_logger) {
        locked = LogEntry::TryLockSinks();
        if (locked) {
            written = g_logger->WriteOutNow(text, length, &locked);
            LogEntry::UnlockSinks();
        }
        pthread_mutex_unlock(&g_logger_mutex);
    } else if (locked) {
        pthread_mutex_unlock(&g_logger_mutex);
    }
    if (busy) *busy = !locked;
    return written;
}

bool IsLogConfigured() { return g_configured.load(); }

void SetLogConfigured(bool configured) { g_configured.store(configured); }

}  // namespace talk_base
