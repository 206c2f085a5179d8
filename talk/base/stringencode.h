#pragma once
// Escaping, encoding and decoding of texts between caller-given buffers.
//
// Buffer convention of every transform here: it takes an output buffer with
// its size and a source with its length (the source need not end with a 0
// byte, and nothing past `length` is read). It writes at most size - 1
// characters, always ends the output with a 0 byte when size is at least 1,
// and returns the number of characters written (without the 0). With size 0
// it writes nothing and returns 0. It stops early, without writing part of
// a unit, when the next character, escape sequence or entity does not fit.
#include <cstddef>
#include <cstdint>
#include <string>

namespace talk_base {

// A buffer-to-buffer transform without further arguments.
typedef size_t (*Transform)(char* buffer, size_t size, const char* source, size_t length);

// The lower-case hexadecimal digit for 0..15 (low 8 bits of value); '!' above.
char HexDigitOf(unsigned value);
// '0'-'9' give 0-9, 'A'-'Z' and 'a'-'z' give 10-35; false (and `out`
// untouched) for anything else.
bool HexValueOf(char ch, unsigned char* out);

// Each character that is `escape` or occurs in `illegal` gets `escape` before it.
size_t PrefixEscape(char* buffer, size_t size, const char* source, size_t length,
                    const char* illegal, char escape);
// Drops an escape character and keeps the character after it; a trailing
// escape character is kept.
size_t StripEscape(char* buffer, size_t size, const char* source, size_t length, char escape);
// Each byte that is `escape` or occurs in `illegal` (a 0 byte included)
// becomes `escape` and two hex digits.
size_t HexEscape(char* buffer, size_t size, const char* source, size_t length,
                 const char* illegal, char escape);
// `escape` and two hex digits become that byte; anything else is copied.
size_t HexUnescape(char* buffer, size_t size, const char* source, size_t length, char escape);

// Characters unsafe in URLs become "%xx". With no buffer at all, returns the
// size a full escape can need (3 * length + 1).
size_t UrlEscape(char* buffer, size_t size, const char* source, size_t length);
// '+' becomes a blank, "%xx" that byte. With no buffer at all, returns
// length + 1.
size_t UrlUnescape(char* buffer, size_t size, const char* source, size_t length);

// Each source byte as two hex digits, as many whole bytes as fit.
size_t HexOfBytes(char* buffer, size_t size, const char* source, size_t length);
// Pairs of hex digits back into bytes, up to the first pair that is not one.
size_t BytesOfHex(char* buffer, size_t size, const char* source, size_t length);

// The XML special characters become entities.
size_t XmlEscape(char* buffer, size_t size, const char* source, size_t length);
// As XmlEscape, but the apostrophe becomes "&#39;" and each UTF-8 sequence
// (or a stray byte of 128 and above) a decimal character reference.
size_t HtmlEscape(char* buffer, size_t size, const char* source, size_t length);
// Decodes the five named entities and numeric references; an unknown entity
// or a reference without ';' ends the output there.
size_t XmlUnescape(char* buffer, size_t size, const char* source, size_t length);
size_t HtmlUnescape(char* buffer, size_t size, const char* source, size_t length);

// Decodes one UTF-8 sequence from `length` available bytes: the bytes used,
// or 0 when it is invalid or incomplete. Overlong forms and surrogates pass.
size_t Utf8Read(const char* source, size_t length, unsigned long* codePoint);
// Encodes a code point up to 0x1FFFFF: the bytes written, or 0 when it does
// not fit or is too large.
size_t Utf8Write(char* buffer, size_t size, unsigned long codePoint);

// `out` := transform(source), however long the result.
std::string& ApplyTransform(std::string& out, const std::string& source, Transform transform);
// `out` := at most `maxLength` characters of transform(source); returns its length.
size_t ApplyTransformBounded(std::string& out, size_t maxLength, const std::string& source,
                             Transform transform);
// `out` := the hex digits of `count` bytes.
std::string& HexOfBytesText(std::string& out, const char* bytes, size_t count);

}  // namespace talk_base
