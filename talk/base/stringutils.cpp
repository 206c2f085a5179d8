/*
 * Implements bounded formatting and per-character helpers without allocating.
 */
#include "talk/base/stringutils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace talk_base {

int FormatInto(char* buffer, size_t size, const char* format, ...) {
    if (!buffer || size == 0) return 0;
    if (!format) {
        buffer[0] = '\0';
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(buffer, size, format, args);
    va_end(args);
    // vsnprintf returns the full length it wanted: formatting "hello" into size 4 returns 5, so
    // the buffer holds "hel" and 3 is returned.
    if (written < 0 || static_cast<size_t>(written) >= size) {
        buffer[size - 1] = '\0';
        return static_cast<int>(size - 1);
    }
    return written;
}

char FilenameSafeChar(char ch) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    // A 0 byte falls under the control-code test.
    if (byte < 32 || byte >= 128 || std::strchr("\"*/:<>?\\|", ch)) return '_';
    return ch;
}

const char* EmptyText() {
    static const char kEmpty[] = "";
    return kEmpty;
}

}  // namespace talk_base
