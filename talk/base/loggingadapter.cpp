/*
 * Logs the traffic of the wrapped stream. Reads and writes pass through to it, and whatever they
 * moved is handed to LogDump, which splits text into lines, sums up unprintable runs and replaces
 * lines that name credential fields. Counts of unprintable bytes carry across calls in the
 * adapter's state, one per direction. They are reported when a printable line follows, or when
 * Flush runs on a close.
 */
#include "talk/base/loggingadapter.h"

#include <cctype>
#include <cstring>

#include "talk/base/logging.h"

namespace talk_base {

namespace {

// Bytes shown per hex-mode line.
constexpr size_t kHexRun = 24;
constexpr int kEventOpen = 1;
constexpr int kEventClose = 8;

// Bytes from 0x80 up count as unprintable whatever the locale says, so the choice does not depend
// on it.
bool IsPrintable(unsigned char ch) { return ch < 0x80 && (isprint(ch) || isspace(ch)); }

bool IsBlank(unsigned char ch) { return ch < 0x80 && isspace(ch); }

void DumpLine(int level, const std::string& prefix, const std::string& text) {
    LOG_V(level) << prefix << text;
}

void ReportUnprintable(int level, const std::string& prefix, size_t count) {
    LOG_V(level) << prefix << "## " << count << " consecutive unprintable ##";
}

void DumpHex(int level, const std::string& prefix, const unsigned char* data, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t at = 0; at < length; at += kHexRun) {
        const size_t run = length - at < kHexRun ? length - at : kHexRun;
        std::string text;
        for (size_t i = 0; i < run; ++i) text += isprint(data[at + i]) ? char(data[at + i]) : '.';
        // Pads the text column to 24 so the hex column lines up. A full 24-byte run has 48 digits
        // and 6 group spaces, 54 in all, padded to 55.
        text.resize(kHexRun, ' ');
        text += ' ';
        std::string hex;
        for (size_t i = 0; i < run; ++i) {
            hex += kDigits[data[at + i] >> 4];
            hex += kDigits[data[at + i] & 0xF];
            if (i % 4 == 3) hex += ' ';
        }
        hex.resize(55, ' ');
        DumpLine(level, prefix, text + hex + ' ');
    }
}

// One piece of text: printable lines are written, others only counted.
void DumpPiece(int level, const std::string& prefix, const unsigned char* piece, size_t length,
               size_t* count) {
    size_t body = length;
    if (body > 0 && piece[body - 1] == '\n') --body;
    // Example: after 10 unprintable bytes, "ok\n" (body 2) raises the count to 13 instead of
    // getting a line of its own.
    if (*count != 0 && body <= 3) {
        // A short remnant right after unprintable data most likely belongs
        // to it.
        *count += length;
        return;
    }
    bool printable = true;
    bool only_blanks = true;
    for (size_t i = 0; i < length; ++i) {
        printable = printable && IsPrintable(piece[i]);
        only_blanks = only_blanks && IsBlank(piece[i]);
    }
    // Blank lines that follow unprintable data join its count; a blank line with no pending count
    // is still written, as an empty message after trimming.
    if (!printable || (*count != 0 && only_blanks)) {
        *count += length;
        return;
    }
    if (*count != 0) ReportUnprintable(level, prefix, *count);
    *count = 0;
    std::string text(reinterpret_cast<const char*>(piece), length);
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.back()))) text.pop_back();
    // The match is case-sensitive and covers the whole piece, and the entire line is replaced, not
    // just the value.
    if (text.find("Email") != std::string::npos || text.find("Passwd") != std::string::npos)
        text = "## omitted for privacy ##";
    DumpLine(level, prefix, text);
}

}  // namespace

void LogDump(int level, const std::string& label, bool input, const void* data, size_t length,
             bool hex_mode, LogMultilineState* state) {
    // A disabled level returns before touching `state`, so counts carried from earlier calls stay
    // pending.
    if (!LogEntry::IsEnabled(level)) return;
    const std::string prefix = label + (input ? " << " : " >> ");
    size_t* carried = nullptr;
    if (state) carried = input ? &state->unprintable_input : &state->unprintable_output;

    if (!data) {
        if (carried && *carried != 0) {
            ReportUnprintable(level, prefix, *carried);
            *carried = 0;
        }
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Hex mode writes every byte and neither reads nor changes the carried count.
    if (hex_mode) {
        DumpHex(level, prefix, bytes, length);
        return;
    }
    size_t count = carried ? *carried : 0;
    size_t at = 0;
    while (at < length) {
        // A piece ends after a newline; a zero byte makes the rest one piece.
        size_t end = at;
        while (end < length && bytes[end] != '\n' && bytes[end] != '\0') ++end;
        // Example: "ab\ncd\0ef" gives the pieces "ab\n" and "cd\0ef"; the zero byte makes the
        // second unprintable, so its 5 bytes are counted.
        end = end < length && bytes[end] == '\n' ? end + 1 : length;
        DumpPiece(level, prefix, bytes + at, end - at, &count);
        at = end;
    }
    if (carried) *carried = count;
}

LoggingAdapter::LoggingAdapter(StreamInterface* stream, int level, const std::string& label,
                               bool hex_mode)
    : StreamAdapterInterface(stream, true), level_(level), label_("[" + label + "]"),
      hex_mode_(hex_mode) {}

IoResult LoggingAdapter::ReadBytes(void* buffer, size_t length, size_t* read, int* error) {
    size_t moved = 0;
    // A local count is passed so the number of bytes moved is known even when the caller's `read`
    // is null; only a successful read is logged, and only what it moved.
    const IoResult result = StreamAdapterInterface::ReadBytes(buffer, length, &moved, error);
    if (result == IO_OK) {
        LogDump(level_, label_, true, buffer, moved, hex_mode_, &state_);
        if (read) *read = moved;
    }
    return result;
}

IoResult LoggingAdapter::WriteBytes(const void* data, size_t length, size_t* written, int* error) {
    size_t moved = 0;
    const IoResult result = StreamAdapterInterface::WriteBytes(data, length, &moved, error);
    if (result == IO_OK) {
        LogDump(level_, label_, false, data, moved, hex_mode_, &state_);
        if (written) *written = moved;
    }
    return result;
}

void LoggingAdapter::Flush() {
    // Output first, then input, so the two pending counts are reported in that order.
    LogDump(level_, label_, false, nullptr, 0, hex_mode_, &state_);
    LogDump(level_, label_, true, nullptr, 0, hex_mode_, &state_);
}

void LoggingAdapter::CloseStream() {
    // Pending counts are reported before the close line, so they appear ahead of it.
    Flush();
    LOG_V(level_) << label_ << " Closed locally";
    StreamAdapterInterface::CloseStream();
}

void LoggingAdapter::OnEvent(StreamInterface* stream, int events, int error) {
    // When both bits are set, only the open is logged; every event still goes on to the base
    // class.
    if (events & kEventOpen) {
        LOG_V(level_) << label_ << " Open";
    } else if (events & kEventClose) {
        Flush();
        LOG_V(level_) << label_ << " Closed with error: " << error;
    }
    StreamAdapterInterface::OnEvent(stream, events, error);
}

}  // namespace talk_base
