#pragma once
// Small text helpers: bounded formatting and single-character mappings.
#include <cstddef>

namespace talk_base {

// vsnprintf into `buffer`. A text that does not fit (or a failed format) is
// cut: the result is then size - 1 and the last byte is 0. With no buffer or
// size 0 nothing is written and the result is 0.
int FormatInto(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// '_' for characters that file names must not hold (control codes, bytes of
// 128 and above, and " * / : < > ? \ |); any other character unchanged.
char FilenameSafeChar(char ch);

// The same constant empty text on every call.
const char* EmptyText();

}  // namespace talk_base
