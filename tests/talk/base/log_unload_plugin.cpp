// A library with its own copy of the base runtime, opened and closed by the
// unload test: it configures logging, logs a burst and returns, leaving
// "LoggerThread" with lines still to write when the library is closed.
#include "log_burst.h"
#include "talk/base/logoptions.h"

extern "C" __attribute__((visibility("default"))) void LogBurstIntoFile(const char* path, int threads,
                                                                         int lines) {
    talk_base::ApplyLogOptions("info file none debug thread", path);
    testsupport::LogBurst(threads, lines);
}
