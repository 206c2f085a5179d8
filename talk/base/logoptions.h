#pragma once
// Logging configuration from a text of option words, e.g.
// "info file none debug thread": level words (sensitive, verbose, info,
// warning, error, none) set a running level that "file" gives the log file
// and "debug" gives standard error; "tstamp" and "thread" switch on the
// time-stamp and thread-id prefixes; "encrypt" RSA-encrypts the log file.
//
// The log file is written by a QMKLogger ("LoggerThread"). That logger is
// shut down before the code that runs it goes: at process exit, or when the
// library holding this code is unloaded, the lines still buffered are
// written, "LoggerThread" is joined and the file closed.

#include <cstddef>

namespace talk_base {

// Applies the words, then makes a new log file at `path` (created or
// truncated) the one sink of the log, replacing every earlier sink. When the
// file cannot be opened there is no sink and nothing is reported. The new
// file takes over before an earlier one made here is drained and closed, so
// a line logged meanwhile is in one of the two. A file stops at 8 MiB with
// a line that says later lines are dropped (see QMKLogger::LimitFileSize).
void ApplyLogOptions(const char* options, const char* path);

// A process-wide flag for whoever configures logging once; logging itself
// does not read it.
bool IsLogConfigured();
void SetLogConfigured(bool configured);

// For a crash handler: writes what the log file's ring still holds, then
// `text`, straight to the file with write(2). Allocates nothing and waits for
// no lock: false, with nothing written, when another thread holds a logging
// lock (then *busy is set, when given), when there is no log file, or when
// the file is encrypted.
bool WriteToLogFileNow(const char* text, size_t length, bool* busy = nullptr);

// Removes the log file sink that ApplyLogOptions made, writes the lines it
// still holds and joins "LoggerThread". Later lines reach no file.
void ShutDownLogFile();

}  // namespace talk_base
