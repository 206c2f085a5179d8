#pragma once
// What the process leaves behind when it receives a crash signal (SIGQUIT,
// SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS): a short
// backtrace in the system log and in the log file, after which the signal
// takes its default course (usually termination with a core dump).
//
// The handler never waits: it allocates nothing and takes no lock another
// thread may hold. The system log lines go as datagrams over a socket opened
// at installation; the log file lines (after what the log's ring still
// holds) are written only when every logging lock can be taken without
// waiting, tried again for at most about 0.1 s, and are skipped otherwise. When two threads crash at once, the second
// waits a moment for the first to end the process.
#include <signal.h>

namespace qmkhelpers {

// Installs crashSignalHandler for the crash signals with sigaction, keeping
// the actions it replaces; they are put back when the library is unloaded.
// Also prepares what the handler needs (the system log socket, the unwinder).
// Installing again changes nothing. Any thread; meant for the factory's
// process-wide start hook.
void installCrashHandlers();

// Puts back the actions installCrashHandlers replaced and closes the system
// log socket. Runs by itself when the library is unloaded (or the process
// exits); callable before that.
void uninstallCrashHandlers();

// The handler itself; runs on the thread that received the signal.
void crashSignalHandler(int signalNumber);

}  // namespace qmkhelpers
