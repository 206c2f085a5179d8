/*
 * Escapes page text byte by byte into a bounded string. Each byte's escape is built on its own
 * first, so a cut falls only between whole escapes. Before the cut mark goes on, a UTF-8 sequence
 * left half-written is removed.
 */
#include "common/PageTextForLog.h"

#include <cstdio>

namespace qmkhelpers {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

void appendEscaped(std::string& out, unsigned char c) {
    if (c == '\n') {
        out += "\\n";
    } else if (c == '\r') {
        out += "\\r";
    } else if (c == '\t') {
        out += "\\t";
    } else if (isControl(c)) {
        // "\xNN" is four characters plus the terminator, exactly five bytes.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    } else {
        out += static_cast<char>(c);
    }
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// A cut never splits a UTF-8 sequence: when the next byte of the input
// continues a character, the part of it already written goes again.
void dropPartialCharacter(std::string& out, char next) {
    if (!isContinuation(next)) return;
    while (!out.empty() && isContinuation(out.back())) out.pop_back();
    // Once the continuation bytes are gone, their lead byte (top bits 11) goes too; an ASCII byte
    // stays.
    if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xc0) == 0xc0) out.pop_back();
}

}  // namespace

std::string pageTextForLog(const std::string& text) {
    std::string out;
    out.reserve(text.size() < kPageTextLogLimit ? text.size() : kPageTextLogLimit);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string piece;
        appendEscaped(piece, static_cast<unsigned char>(text[i]));
        // Only the escaped output counts toward the limit; the eight-byte cut mark comes on top,
        // so a cut result can reach 1032 bytes.
        if (out.size() + piece.size() > kPageTextLogLimit) {
            dropPartialCharacter(out, text[i]);
            return out + kPageTextCutMark;
        }
        out += piece;
    }
    return out;
}

bool hasControlCharacter(const std::string& text) {
    for (const char c : text)
        if (isControl(static_cast<unsigned char>(c))) return true;
    return false;
}

}  // namespace qmkhelpers
