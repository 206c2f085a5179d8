#pragma once
// An adapter that logs the bytes moving through the wrapped stream, one log
// line per text line (or per 24 bytes in hex mode), and its open and close
// events. Runs of unprintable data are summed up instead of written, and a
// line that mentions a password or e-mail field is never written. Owns the
// wrapped stream. One thread at a time.
#include <cstddef>
#include <string>

#include "talk/base/streamadapter.h"

namespace talk_base {

// Unprintable bytes counted but not yet reported, per direction, carried
// from one LogDump call to the next.
struct LogMultilineState {
    size_t unprintable_output = 0;
    size_t unprintable_input = 0;
};

// Logs `data` at `level`, each line starting with `label` and " << " for
// input or " >> " for output. Without data, reports the unprintable count
// carried in `state` for that direction. `state` may be null.
void LogDump(int level, const std::string& label, bool input, const void* data, size_t length,
             bool hex_mode, LogMultilineState* state);

class LoggingAdapter : public StreamAdapterInterface {
public:
    // Lines carry "[" + label + "]".
    LoggingAdapter(StreamInterface* stream, int level, const std::string& label, bool hex_mode);

    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) override;
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;
    void CloseStream() override;

protected:
    void OnEvent(StreamInterface* stream, int events, int error) override;

private:
    void Flush();

    int level_;
    std::string label_;
    bool hex_mode_;
    LogMultilineState state_;
};

}  // namespace talk_base
