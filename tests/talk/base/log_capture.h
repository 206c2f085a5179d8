/*
 * Registers a sink with the log for as long as the object lives and takes it out again on
 * destruction; lines at `level` or above reach it.
 */
#pragma once
// Collects the log lines written while it lives (at `level` and above).
#include <string>

#include "talk/base/logging.h"
#include "tests/talk/base/string_sink.h"

namespace testsupport {

class LogCapture {
public:
    explicit LogCapture(talk_base::StreamInterface* sink, int level = talk_base::LS_INFO)
        : sink_(sink) {
        talk_base::LogEntry::AddSink(sink_, level);
    }
    // Uses the object's own StringSink, the only sink that text() reads, so text() holds the
    // captured lines only with this constructor.
    explicit LogCapture(int level = talk_base::LS_INFO) : LogCapture(&own_, level) {}
    ~LogCapture() { talk_base::LogEntry::RemoveSink(sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return own_.text(); }

private:
    StringSink own_;
    talk_base::StreamInterface* sink_;
};

}  // namespace testsupport
