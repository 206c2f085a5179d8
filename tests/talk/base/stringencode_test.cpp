// Escaping, encoding and decoding between buffers, and the text forms.
#include "talk/base/stringencode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace talk_base;

namespace {

// Runs a transform into a buffer of `size` bytes that is guarded on both
// sides, and checks the buffer convention on the way.
std::string Guarded(Transform transform, const std::string& source, size_t size = 256) {
    // The output area is bracketed by a '#' byte on each side, at index 0 and at index size + 1. A
    // transform that writes outside its `size` bytes changes a guard and fails the checks below.
    std::vector<char> guarded(size + 2, '#');
    const size_t written = transform(guarded.data() + 1, size, source.data(), source.size());
    EXPECT_EQ('#', guarded.front());
    EXPECT_EQ('#', guarded.back());
    // Size zero leaves no room even for the terminator, so a transform must return 0 and write
    // nothing.
    if (size == 0) {
        EXPECT_EQ(0u, written);
        return std::string();
    }
    // One byte is always kept for the terminating 0, so at most size - 1 characters are written,
    // and the 0 must sit right after them.
    EXPECT_LT(written, size);
    EXPECT_EQ('\0', guarded[1 + written]);
    return std::string(guarded.data() + 1, written);
}

// The source copied into a heap block of exactly its length, so that a read
// past the end is caught by AddressSanitizer.
struct Unterminated {
    // The bytes are copied with no terminator into a block of exactly `size` bytes, which the
    // destructor frees.
    explicit Unterminated(const std::string& text) : bytes(new char[text.size()]), size(text.size()) {
        std::memcpy(bytes, text.data(), text.size());
    }
    ~Unterminated() { delete[] bytes; }
    char* bytes;
    size_t size;
};

// Only the `written` bytes are returned; no terminator is checked, since the test is about what is
// read, not about the output convention.
std::string RunUnterminated(Transform transform, const std::string& source, size_t size = 256) {
    Unterminated in(source);
    std::vector<char> out(size);
    const size_t written = transform(out.data(), size, in.bytes, in.size);
    return std::string(out.data(), written);
}

// The wrappers fix the extra escape-character argument so these functions fit the Transform
// signature.
size_t HexUnescapePercent(char* buffer, size_t size, const char* source, size_t length) {
    return HexUnescape(buffer, size, source, length, '%');
}
size_t StripBackslash(char* buffer, size_t size, const char* source, size_t length) {
    return StripEscape(buffer, size, source, length, '\\');
}

}  // namespace

// Values 0..15 map to lowercase digits, 16 maps to '!', and 0x105 lands on 5.
TEST(HexDigits, DigitsAndValues) {
    EXPECT_EQ('0', HexDigitOf(0));
    EXPECT_EQ('a', HexDigitOf(10));
    EXPECT_EQ('f', HexDigitOf(15));
    EXPECT_EQ('!', HexDigitOf(16));
    EXPECT_EQ('5', HexDigitOf(0x105));  // only the low 8 bits count

    // HexValueOf accepts letters up to 'z', in either case, as 10..35, so 'G' gives 16; callers
    // must bound the value themselves. On failure the output is left untouched, which is why the
    // 99 survives.
    struct Case {
        char ch;
        bool ok;
        unsigned value;
    } cases[] = {{'0', true, 0}, {'9', true, 9}, {'A', true, 10}, {'a', true, 10},
                 {'G', true, 16}, {'z', true, 35}, {'Z', true, 35}, {'!', false, 99},
                 {'@', false, 99}, {'\0', false, 99}};
    for (const Case& c : cases) {
        unsigned char value = 99;
        EXPECT_EQ(c.ok, HexValueOf(c.ch, &value)) << c.ch;
        EXPECT_EQ(c.value, value) << c.ch;
    }
}

// The cases show the derived values. In "%G1", 'G' is 16, so 16*16 + 1 = 257, kept to a byte as
// 0x01. In "ZZ", 35*16 + 35 = 595, which as a byte is 0x53. XmlUnescape stops at the first
// unknown, cut or oversized reference and keeps only what came before it.
TEST(Transforms, TableOfCases) {
    struct Case {
        const char* name;
        Transform transform;
        std::string source;
        std::string expected;
    } cases[] = {
        {"url escape", UrlEscape, "a b/c", "a%20b%2fc"},
        {"url escape keeps", UrlEscape, "~-._!*'()", "~-._!*'()"},
        {"url escape high bytes", UrlEscape, "\xc3\xa9", "\xc3\xa9"},
        {"url escape control", UrlEscape, std::string("\0\x7f", 2), "%00%7f"},
        {"url unescape", UrlUnescape, "a+b%2Fc%41", "a b/cA"},
        {"url unescape G", UrlUnescape, "%G1", "\x01"},
        {"url unescape short", UrlUnescape, "ab%4", "ab%4"},
        {"url unescape bad", UrlUnescape, "%!!x", "%!!x"},
        {"hex of bytes", HexOfBytes, "\x01\xab\xff", "01abff"},
        {"bytes of hex", BytesOfHex, "0a!!", "\x0a"},
        {"bytes of hex odd", BytesOfHex, "0a1", "\x0a"},
        {"bytes of hex Z", BytesOfHex, "0aZZ", "\x0a\x53"},
        {"xml escape", XmlEscape, "<a href=\"x\">'&'</a>",
         "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;"},
        {"html escape", HtmlEscape, "'\xc3\xa9<", "&#39;&#233;&lt;"},
        {"html escape 4 bytes", HtmlEscape, "\xf0\x9f\x98\x80", "&#128512;"},
        {"html escape stray", HtmlEscape, "\xc3x", "&#195;x"},
        {"xml unescape", XmlUnescape, "&lt;&gt;&#65;&#x42;&apos;&quot;&amp;",
         "<>AB'\"&"},
        {"xml unescape utf8", XmlUnescape, "&#233;&#x1F600;", "\xc3\xa9\xf0\x9f\x98\x80"},
        {"xml unescape unknown", XmlUnescape, "a&foo;b", "a"},
        {"xml unescape cut lt", XmlUnescape, "ab&lt", "ab"},
        {"xml unescape no semicolon", XmlUnescape, "x&#65y", "x"},
        {"xml unescape too big", XmlUnescape, "x&#99999999;y", "x"},
        {"html unescape", HtmlUnescape, "&lt;b&gt;", "<b>"},
    };
    // Each case runs through the guarded 256-byte buffer, so every case also checks the
    // termination and bounds rules; the name labels a failure.
    for (const Case& c : cases) EXPECT_EQ(c.expected, Guarded(c.transform, c.source)) << c.name;
}

// A doubled backslash collapses to one, and a lone trailing one is kept. PrefixEscape also escapes
// the escape character itself. HexEscape escapes the 0 byte and '%' besides ';'. HexUnescape keeps
// the cut "%2" and the invalid "%!z" as they are, while "%zz" gives 35*16 + 35 = 595, a byte 0x53
// ('S').
TEST(Transforms, EscapesWithArguments) {
    char out[64];
    std::string in = "a\\\\b\\";
    size_t n = StripEscape(out, sizeof out, in.data(), in.size(), '\\');
    EXPECT_EQ("a\\b\\", std::string(out, n));

    in = "a;b\\c";
    n = PrefixEscape(out, sizeof out, in.data(), in.size(), ";", '\\');
    EXPECT_EQ("a\\;b\\\\c", std::string(out, n));

    in = std::string("a;b\0c%", 6);
    n = HexEscape(out, sizeof out, in.data(), in.size(), ";", '%');
    EXPECT_EQ("a%3bb%00c%25", std::string(out, n));

    in = "a%3bb%00c%2%!z%zz";
    n = HexUnescape(out, sizeof out, in.data(), in.size(), '%');
    EXPECT_EQ(std::string("a;b\0c%2%!zS", 11), std::string(out, n));
}

// Output stops at the last whole unit that fits beside the terminator. A size of 4 leaves 3 usable
// bytes: "a" uses one, and "%20" needs three more, so it is dropped. A size of 5 fits "a%20".
// HexOfBytes at size 5 fits two bytes, "0102".
TEST(Transforms, ShortBufferCutsAtAUnitBoundary) {
    EXPECT_EQ("a", Guarded(UrlEscape, "a b", 4));       // "%20" needs 3 + the 0
    EXPECT_EQ("a%20", Guarded(UrlEscape, "a b", 5));
    EXPECT_EQ("", Guarded(XmlEscape, "&x", 5));         // "&amp;" needs 5 + the 0
    EXPECT_EQ("0102", Guarded(HexOfBytes, "\x01\x02\x03\x04", 5));
    EXPECT_EQ("a", Guarded(XmlEscape, "a<", 4));
    EXPECT_EQ("", Guarded(XmlUnescape, "abc", 1));
    EXPECT_EQ("", Guarded(XmlUnescape, "&#233;", 2));   // the two UTF-8 bytes do not fit
    EXPECT_EQ("", Guarded(UrlEscape, "abc", 0));
    EXPECT_EQ("", Guarded(XmlUnescape, "abc", 0));
}

// With a null buffer, UrlEscape returns 10 for 3 bytes and UrlUnescape returns 4, which matches
// three and one output bytes per source byte plus the terminator. XmlEscape gives no size.
TEST(Transforms, NoBufferGivesTheNeededSize) {
    EXPECT_EQ(10u, UrlEscape(nullptr, 0, "abc", 3));
    EXPECT_EQ(4u, UrlUnescape(nullptr, 0, "abc", 3));
    EXPECT_EQ(0u, XmlEscape(nullptr, 0, "abc", 3));
}

// Sources without a terminating 0: nothing past the given length is read
// (the numeric reference used to be parsed up to whatever followed).
TEST(Transforms, NothingIsReadPastTheSourceLength) {
    // A reference cut off by the end of the source ends the output before its '&'. A complete
    // reference that ends exactly at the end still decodes.
    EXPECT_EQ("a", RunUnterminated(XmlUnescape, "a&#65"));
    EXPECT_EQ("a", RunUnterminated(XmlUnescape, "a&#x"));
    EXPECT_EQ("a", RunUnterminated(XmlUnescape, "a&#"));
    EXPECT_EQ("a", RunUnterminated(XmlUnescape, "a&"));
    EXPECT_EQ("a", RunUnterminated(XmlUnescape, "a&quot"));
    EXPECT_EQ("A", RunUnterminated(XmlUnescape, "&#65;"));
    EXPECT_EQ("%4", RunUnterminated(UrlUnescape, "%4"));
    EXPECT_EQ("%4", RunUnterminated(HexUnescapePercent, "%4"));
    EXPECT_EQ("\x0a", RunUnterminated(BytesOfHex, "0a1"));
    EXPECT_EQ("&#195;", RunUnterminated(HtmlEscape, "\xc3"));
    EXPECT_EQ("a\\", RunUnterminated(StripBackslash, "a\\"));
}

// Utf8Read returns the number of bytes consumed and stores the code point. It returns 0 for a cut
// sequence, a bad continuation byte, a five-byte lead and empty input.
TEST(Utf8, ReadAndWrite) {
    unsigned long cp = 0;
    EXPECT_EQ(1u, Utf8Read("A", 1, &cp));
    EXPECT_EQ(65u, cp);
    EXPECT_EQ(2u, Utf8Read("\xc3\xa9", 2, &cp));
    EXPECT_EQ(233u, cp);
    EXPECT_EQ(4u, Utf8Read("\xf4\x8f\xbf\xbf", 4, &cp));
    EXPECT_EQ(0x10ffffu, cp);
    EXPECT_EQ(2u, Utf8Read("\xc0\x80", 2, &cp));  // overlong forms pass
    EXPECT_EQ(0u, cp);
    EXPECT_EQ(0u, Utf8Read("\xc3", 1, &cp));      // continuation missing
    EXPECT_EQ(0u, Utf8Read("\xc3" "A", 2, &cp));  // not a continuation byte
    EXPECT_EQ(0u, Utf8Read("\xf8\x80\x80\x80\x80", 5, &cp));
    EXPECT_EQ(0u, Utf8Read("", 0, &cp));

    // Utf8Write returns 0 when the encoding does not fit in the given size, as with 0x10FFFF in 3
    // bytes, and rejects 0x200000 even with 4 bytes. 0xFFFF takes 3 bytes and 0x7F takes 1.
    char out[4];
    EXPECT_EQ(0u, Utf8Write(out, 3, 0x10ffff));
    ASSERT_EQ(4u, Utf8Write(out, 4, 0x10ffff));
    EXPECT_EQ(std::string("\xf4\x8f\xbf\xbf"), std::string(out, 4));
    EXPECT_EQ(0u, Utf8Write(out, 4, 0x200000));
    ASSERT_EQ(3u, Utf8Write(out, 4, 0xffff));
    EXPECT_EQ(std::string("\xef\xbf\xbf"), std::string(out, 3));
    EXPECT_EQ(1u, Utf8Write(out, 1, 0x7f));
}

// ApplyTransform replaces whatever `out` held and returns the new text.
TEST(TextForms, ApplyTransformAndHexText) {
    std::string out = "old";
    EXPECT_EQ("a%20b", ApplyTransform(out, "a b", UrlEscape));
    EXPECT_EQ("a b", ApplyTransform(out, "a+b", UrlUnescape));
    // Transforms that give no size produce an empty text.
    EXPECT_EQ("", ApplyTransform(out, "<", XmlEscape));

    // With a bound of 4, the output stops after "&lt;" and "ab" is dropped; the return value
    // equals out's length. A bound of 0 clears `out`.
    EXPECT_EQ(4u, ApplyTransformBounded(out, 4, "<ab", XmlEscape));
    EXPECT_EQ("&lt;", out);
    EXPECT_EQ(0u, ApplyTransformBounded(out, 0, "abc", XmlEscape));
    EXPECT_EQ("", out);

    // The length is given explicitly, so the leading 0 byte is encoded rather than ending the
    // input.
    EXPECT_EQ("00ff10", HexOfBytesText(out, "\x00\xff\x10", 3));
    EXPECT_EQ("", HexOfBytesText(out, "", 0));
}

// The text forms build their output off the stack, so a large bound or a
// large source cannot overflow the calling thread's stack.
TEST(TextForms, LargeOutputsDoNotUseTheStack) {
    // 32 MiB bound, 8 MiB of spaces. Each space becomes "%20", giving 24 MiB, which stays under
    // the bound; the hex form doubles the source to 16 MiB.
    const size_t big = 32u << 20;  // well past any thread's stack
    const std::string source(big / 4, ' ');
    std::string out;
    EXPECT_EQ(3 * source.size(), ApplyTransformBounded(out, big, source, UrlEscape));
    EXPECT_EQ("%20%20", out.substr(0, 6));
    EXPECT_EQ(3 * source.size(), ApplyTransform(out, source, UrlEscape).size());
    EXPECT_EQ(2 * source.size(), HexOfBytesText(out, source.data(), source.size()).size());
}
