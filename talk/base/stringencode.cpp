/*
 * Encodes and decodes text into caller buffers: prefix and hex escapes, URL escaping, hex of
 * bytes, XML and HTML character references, and UTF-8 code points. Each buffer transform writes
 * through Output, which keeps one byte for the final 0 and stops before a unit that does not fit
 * whole; the transform returns the count written without the 0. UrlEscape and UrlUnescape also
 * give a needed size when called with no buffer. ApplyTransform, ApplyTransformBounded and
 * HexOfBytesText run a transform into a heap buffer through TransformInto and copy the result into
 * a std::string.
 */
#include "talk/base/stringencode.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "talk/base/stringutils.h"

namespace talk_base {

namespace {

const char kHexDigits[] = "0123456789abcdef";

// Character classes over the ASCII codes.
enum : unsigned char { kUrlUnsafe = 1, kXmlSpecial = 2 };

unsigned char ClassOf(char ch) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (byte >= 128) return 0;
    unsigned char bits = 0;
    if (byte < 32 || byte == 127 || std::strchr(" \"#$%&+,/:;<=>?@[\\]^`{|}", ch)) bits |= kUrlUnsafe;
    // The 0 byte is excluded because strchr matches the set's terminator; for URLs that byte is
    // already caught by the byte < 32 test.
    if (std::strchr("\"&'<>", ch) && byte != 0) bits |= kXmlSpecial;
    return bits;
}

// The output side of the buffer convention: keeps room for the final 0 byte
// and refuses units that do not fit whole.
class Output {
public:
    Output(char* buffer, size_t size)
        : buffer_(size ? buffer : nullptr), room_(buffer && size ? size - 1 : 0) {}

    bool Fits(size_t count) const { return count <= room_ - used_; }
    size_t Room() const { return room_ - used_; }
    char* Cursor() { return buffer_ + used_; }
    void Advance(size_t count) { used_ += count; }
    void Put(char ch) { buffer_[used_++] = ch; }
    void Put(const char* text, size_t count) {
        std::memcpy(buffer_ + used_, text, count);
        used_ += count;
    }
    // Writes the 0 byte (when there is a buffer) and gives the count.
    size_t Finish() {
        if (buffer_) buffer_[used_] = '\0';
        return used_;
    }

private:
    char* buffer_;
    size_t room_;
    size_t used_ = 0;
};

// One character as it is; false when it does not fit.
bool PutPlain(Output& out, char ch) {
    if (!out.Fits(1)) return false;
    out.Put(ch);
    return true;
}

// `escape` and the two hex digits of a byte; false when they do not fit.
bool PutHexEscape(Output& out, char escape, unsigned char byte) {
    if (!out.Fits(3)) return false;
    out.Put(escape);
    out.Put(HexDigitOf(byte >> 4));
    out.Put(HexDigitOf(byte & 15));
    return true;
}

// The byte spelled by two hex characters at `at`, when both are there.
bool HexPairAt(const char* source, size_t length, size_t at, unsigned char* byte) {
    unsigned char high, low;
    // The at + 1 < length test keeps both characters inside the source.
    if (at + 1 >= length || !HexValueOf(source[at], &high) || !HexValueOf(source[at + 1], &low))
        return false;
    *byte = static_cast<unsigned char>(high * 16 + low);
    return true;
}

// `escape` and two hex characters become that byte, '+' a blank when asked;
// anything else is copied.
size_t UnescapeHexPairs(char* buffer, size_t size, const char* source, size_t length,
                        char escape, bool plusIsBlank) {
    Output out(buffer, size);
    // Example with escape '%' and plusIsBlank: "a%41+b" becomes "aA b"; an escape not followed by
    // a valid pair is copied unchanged.
    for (size_t i = 0; i < length && out.Fits(1);) {
        unsigned char byte;
        if (plusIsBlank && source[i] == '+') {
            out.Put(' ');
            ++i;
        } else if (source[i] == escape && HexPairAt(source, length, i + 1, &byte)) {
            out.Put(static_cast<char>(byte));
            i += 3;
        } else {
            out.Put(source[i++]);
        }
    }
    return out.Finish();
}

// Reads a number the way strtoul does (blanks, sign, "0x" in base 16,
// saturating at ULONG_MAX), but never past `length`. `*stop` is where the
// number ends, or `at` itself when there is none.
unsigned long ParseNumber(const char* source, size_t length, size_t at, int base, size_t* stop) {
    size_t pos = at;
    while (pos < length && std::isspace(static_cast<unsigned char>(source[pos]))) ++pos;
    bool negative = false;
    if (pos < length && (source[pos] == '+' || source[pos] == '-')) negative = source[pos++] == '-';
    auto digitAt = [&](size_t i, unsigned* value) {
        if (i >= length) return false;
        const char ch = source[i];
        if (ch >= '0' && ch <= '9') *value = ch - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(ch)))
            *value = 10 + (std::tolower(static_cast<unsigned char>(ch)) - 'a');
        else return false;
        return true;
    };
    unsigned digit;
    // The "0x" prefix is skipped only when a digit follows it, so "0x" alone reads as 0 and ends
    // at the 'x'.
    if (base == 16 && pos + 1 < length && source[pos] == '0' &&
        (source[pos + 1] == 'x' || source[pos + 1] == 'X') && digitAt(pos + 2, &digit))
        pos += 2;
    const size_t digitsStart = pos;
    unsigned long value = 0;
    bool overflow = false;
    while (digitAt(pos, &digit)) {
        // This holds exactly when value * base + digit would exceed ULONG_MAX; digits are still
        // consumed so that *stop lands after the whole number.
        if (value > (ULONG_MAX - digit) / base) overflow = true;
        else value = value * base + digit;
        ++pos;
    }
    if (pos == digitsStart) {
        *stop = at;
        return 0;
    }
    *stop = pos;
    if (overflow) return ULONG_MAX;
    // Negation wraps as it does in strtoul: "-1" gives ULONG_MAX.
    return negative ? 0UL - value : value;
}

// Writes `count` (at most 6) characters of an entity when they fit.
bool PutEntity(Output& out, const char* entity) {
    const size_t count = std::strlen(entity);
    if (!out.Fits(count)) return false;
    out.Put(entity, count);
    return true;
}

const char* XmlEntityOf(char ch) {
    switch (ch) {
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '\'': return "&apos;";
        case '<': return "&lt;";
        case '>': return "&gt;";
    }
    return nullptr;
}

// True when `name` (ending with ';') follows the '&' at `at` within the source.
bool EntityAt(const char* source, size_t length, size_t at, const char* name) {
    const size_t count = std::strlen(name);
    // The at + count < length test makes room for the '&' and the whole name; e.g. "&lt;" at 0
    // with length 4 passes because 3 < 4.
    return at + count < length && std::memcmp(source + at + 1, name, count) == 0;
}

}  // namespace

char HexDigitOf(unsigned value) {
    // Only values below 16 after masking to 8 bits map to a digit; others give '!'.
    value &= 0xff;
    return value < 16 ? kHexDigits[value] : '!';
}

bool HexValueOf(char ch, unsigned char* out) {
    if (ch >= '0' && ch <= '9') *out = static_cast<unsigned char>(ch - '0');
    else if (ch >= 'A' && ch <= 'Z') *out = static_cast<unsigned char>(ch - 'A' + 10);
    else if (ch >= 'a' && ch <= 'z') *out = static_cast<unsigned char>(ch - 'a' + 10);
    else return false;
    return true;
}

size_t PrefixEscape(char* buffer, size_t size, const char* source, size_t length,
                    const char* illegal, char escape) {
    Output out(buffer, size);
    for (size_t i = 0; i < length; ++i) {
        const char ch = source[i];
        // The escape character itself is doubled. A 0 byte is never taken as illegal, since strchr
        // would match the set's terminator. Example with escape '!' and illegal ",": "a,b" becomes
        // "a!,b".
        const bool special = ch == escape || (ch != '\0' && illegal && std::strchr(illegal, ch));
        // A special character needs two slots and is written whole or not at all.
        if (!out.Fits(special ? 2 : 1)) break;
        if (special) out.Put(escape);
        out.Put(ch);
    }
    return out.Finish();
}

size_t StripEscape(char* buffer, size_t size, const char* source, size_t length, char escape) {
    Output out(buffer, size);
    for (size_t i = 0; i < length && out.Fits(1); ++i) {
        // An escape drops itself and keeps the next character as it is; a trailing lone escape is
        // copied.
        if (source[i] == escape && i + 1 < length) ++i;
        out.Put(source[i]);
    }
    return out.Finish();
}

size_t HexEscape(char* buffer, size_t size, const char* source, size_t length,
                 const char* illegal, char escape) {
    Output out(buffer, size);
    for (size_t i = 0; i < length; ++i) {
        const char ch = source[i];
        // A 0 byte matches the set's terminator, so it is escaped too.
        const bool special = ch == escape || std::strchr(illegal ? illegal : "", ch);
        // Example with escape '%' and illegal " ": "a b" becomes "a%20b".
        if (!(special ? PutHexEscape(out, escape, static_cast<unsigned char>(ch))
                      : PutPlain(out, ch)))
            break;
    }
    return out.Finish();
}

size_t HexUnescape(char* buffer, size_t size, const char* source, size_t length, char escape) {
    return UnescapeHexPairs(buffer, size, source, length, escape, false);
}

size_t UrlEscape(char* buffer, size_t size, const char* source, size_t length) {
    // With no buffer, gives the worst case: every byte as three characters, plus the 0.
    if (!buffer) return 3 * length + 1;
    Output out(buffer, size);
    for (size_t i = 0; i < length; ++i) {
        const char ch = source[i];
        const bool special = ClassOf(ch) & kUrlUnsafe;
        if (!(special ? PutHexEscape(out, '%', static_cast<unsigned char>(ch)) : PutPlain(out, ch)))
            break;
    }
    return out.Finish();
}

size_t UrlUnescape(char* buffer, size_t size, const char* source, size_t length) {
    // Unescaping never lengthens the text, so the source length plus the 0 is enough.
    if (!buffer) return length + 1;
    return UnescapeHexPairs(buffer, size, source, length, '%', true);
}

size_t HexOfBytes(char* buffer, size_t size, const char* source, size_t length) {
    Output out(buffer, size);
    // Each byte needs two characters; e.g. the bytes 0x01 0xff give "01ff".
    for (size_t i = 0; i < length && out.Fits(2); ++i) {
        const unsigned char byte = static_cast<unsigned char>(source[i]);
        out.Put(HexDigitOf(byte >> 4));
        out.Put(HexDigitOf(byte & 15));
    }
    return out.Finish();
}

size_t BytesOfHex(char* buffer, size_t size, const char* source, size_t length) {
    Output out(buffer, size);
    unsigned char byte;
    // Stops at the first pair HexValueOf rejects, or at a lone trailing character.
    for (size_t i = 0; out.Fits(1) && HexPairAt(source, length, i, &byte); i += 2)
        out.Put(static_cast<char>(byte));
    return out.Finish();
}

size_t XmlEscape(char* buffer, size_t size, const char* source, size_t length) {
    Output out(buffer, size);
    for (size_t i = 0; i < length; ++i) {
        const char ch = source[i];
        const bool special = ClassOf(ch) & kXmlSpecial;
        if (!(special ? PutEntity(out, XmlEntityOf(ch)) : PutPlain(out, ch))) break;
    }
    return out.Finish();
}

size_t HtmlEscape(char* buffer, size_t size, const char* source, size_t length) {
    Output out(buffer, size);
    for (size_t i = 0; i < length;) {
        const char ch = source[i];
        const unsigned char byte = static_cast<unsigned char>(ch);
        // Non-ASCII input is decoded as UTF-8 and written as a decimal reference; e.g. the bytes
        // C3 A9 give "&#233;". A byte that starts no valid sequence is written as its own value.
        if (byte >= 128) {
            unsigned long codePoint = byte;
            size_t used = Utf8Read(source + i, length - i, &codePoint);
            if (used == 0) {
                codePoint = byte;
                used = 1;
            }
            // Eleven bytes hold "&#", the at most seven digits of a code point up to 0x1fffff, the
            // ';' and the 0.
            char reference[11];
            FormatInto(reference, sizeof reference, "&#%lu;", codePoint);
            if (!PutEntity(out, reference)) break;
            i += used;
            continue;
        }
        // The apostrophe gets a numeric reference here instead of &apos;.
        const char* entity = ch == '\'' ? "&#39;" : XmlEntityOf(ch);
        if (!(entity ? PutEntity(out, entity) : PutPlain(out, ch))) break;
        ++i;
    }
    return out.Finish();
}

size_t XmlUnescape(char* buffer, size_t size, const char* source, size_t length) {
    Output out(buffer, size);
    size_t i = 0;
    while (i < length && out.Fits(1)) {
        if (source[i] != '&') {
            out.Put(source[i++]);
            continue;
        }
        static const struct {
            const char* name;
            char ch;
        } kNamed[] = {{"lt;", '<'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}, {"amp;", '&'}};
        bool named = false;
        for (const auto& entity : kNamed) {
            if (EntityAt(source, length, i, entity.name)) {
                out.Put(entity.ch);
                i += 1 + std::strlen(entity.name);
                named = true;
                break;
            }
        }
        if (named) continue;
        // An '&' that starts neither a known name nor '#' ends the decoding and leaves the rest of
        // the source unread.
        if (i + 1 >= length || source[i + 1] != '#') break;  // unknown entity
        size_t digits = i + 2;
        int base = 10;
        // Only a lowercase 'x' selects hex: "&#x41;" reads 65 up to the ';' and writes 'A'.
        if (digits < length && source[digits] == 'x') {
            base = 16;
            ++digits;
        }
        size_t stop;
        const unsigned long codePoint = ParseNumber(source, length, digits, base, &stop);
        if (stop >= length || source[stop] != ';') break;
        // The code point is written as UTF-8 straight into the remaining room; when it does not
        // fit or exceeds 0x1fffff, nothing is written and decoding ends.
        const size_t written = Utf8Write(out.Cursor(), out.Room(), codePoint);
        if (written == 0) break;
        out.Advance(written);
        i = stop + 1;
    }
    return out.Finish();
}

size_t HtmlUnescape(char* buffer, size_t size, const char* source, size_t length) {
    return XmlUnescape(buffer, size, source, length);
}

size_t Utf8Read(const char* source, size_t length, unsigned long* codePoint) {
    if (length == 0) return 0;
    const unsigned char lead = static_cast<unsigned char>(source[0]);
    size_t count;
    unsigned long value;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        count = 2;
        value = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        count = 3;
        value = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        count = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // Each continuation byte must have the 10xxxxxx form and adds six bits; e.g. C3 A9 gives (0x03
    // << 6) | 0x29 = 233. A bad lead byte, short input or bad continuation byte returns 0.
    if (length < count) return 0;
    for (size_t k = 1; k < count; ++k) {
        const unsigned char next = static_cast<unsigned char>(source[k]);
        if ((next & 0xc0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3f);
    }
    *codePoint = value;
    return count;
}

size_t Utf8Write(char* buffer, size_t size, unsigned long codePoint) {
    size_t count;
    if (codePoint < 0x80) count = 1;
    else if (codePoint < 0x800) count = 2;
    else if (codePoint < 0x10000) count = 3;
    else if (codePoint <= 0x1fffff) count = 4;
    else return 0;
    if (!buffer || size < count) return 0;
    if (count == 1) {
        buffer[0] = static_cast<char>(codePoint);
        return 1;
    }
    static const unsigned char kLeadMarks[] = {0, 0, 0xc0, 0xe0, 0xf0};
    // Fills the continuation bytes from the end, six bits each; e.g. 233 gives 0xA9, then the lead
    // byte 0xC0 | 3 = 0xC3.
    for (size_t k = count - 1; k > 0; --k) {
        buffer[k] = static_cast<char>(0x80 | (codePoint & 0x3f));
        codePoint >>= 6;
    }
    buffer[0] = static_cast<char>(kLeadMarks[count] | codePoint);
    return count;
}

namespace {

// Runs `transform` into a heap buffer of `size` bytes and makes `out` of what
// it wrote. The buffer is not on the stack, so a large source or a large
// bound cannot overflow the stack; a buffer that cannot be had leaves `out`
// empty.
size_t TransformInto(std::string& out, size_t size, const char* source, size_t length,
                     Transform transform) {
    out.clear();
    // With a zero size the transform still gets a non-null pointer, while its Output sees no
    // buffer and writes nothing.
    char none = '\0';
    std::unique_ptr<char[]> buffer;
    if (size > 0) {
        buffer.reset(new (std::nothrow) char[size]);
        if (!buffer) return 0;
    }
    const size_t written = transform(buffer ? buffer.get() : &none, size, source, length);
    // The string takes exactly the count returned, without the final 0.
    out.assign(buffer ? buffer.get() : &none, written);
    return written;
}

}  // namespace

std::string& ApplyTransform(std::string& out, const std::string& source, Transform transform) {
    // The size comes from a call with a null buffer; of the transforms here, only UrlEscape and
    // UrlUnescape give a nonzero size that way.
    const size_t needed = transform(nullptr, 0, source.data(), source.size());
    TransformInto(out, needed, source.data(), source.size(), transform);
    return out;
}

size_t ApplyTransformBounded(std::string& out, size_t maxLength, const std::string& source,
                             Transform transform) {
    // The extra byte holds the final 0; SIZE_MAX is lowered first so that maxLength + 1 cannot
    // wrap to 0.
    if (maxLength == SIZE_MAX) --maxLength;
    return TransformInto(out, maxLength + 1, source.data(), source.size(), transform);
}

std::string& HexOfBytesText(std::string& out, const char* bytes, size_t count) {
    // Caps count so that 2 * count + 1 (two characters per byte plus the 0) cannot overflow.
    if (count > (SIZE_MAX - 1) / 2) count = (SIZE_MAX - 1) / 2;
    TransformInto(out, 2 * count + 1, bytes, count, HexOfBytes);
    return out;
}

}  // namespace talk_base
