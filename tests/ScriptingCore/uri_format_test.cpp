// Percent-encoding, percent-decoding and putting a URL back into text.
#include <gtest/gtest.h>

#include <string>

#include "ScriptingCore/URI.h"
#include "support/dotted_digits_locale.h"

namespace {

using std::string_literals::operator""s;

struct CodingCase {
    std::string plain;
    std::string encoded;
};

TEST(UriEncoding, EncodesEverythingButLettersDigitsAndTwelvePunctuationMarks) {
    const CodingCase cases[] = {
        {"a b/\xc3\xa9~", "a%20b/%c3%a9%7e"},
        {"!$'()*+,-./_", "!$'()*+,-./_"},
        {"AZaz09", "AZaz09"},
        {"\0\x7f\xff"s, "%00%7f%ff"},
        {"%?#&=:@\\", "%25%3f%23%26%3d%3a%40%5c"},
        {"", ""},
    };
    for (const CodingCase& c : cases) {
        EXPECT_EQ(c.encoded, FB::URI::percentEncode(c.plain)) << c.plain;
    }
}

TEST(UriEncoding, DecodesOnlyPercentAndTwoHexDigits) {
    const CodingCase cases[] = {
        {"AB", "%41%42"},
        {"\xc3\xa9\xff", "%C3%a9%fF"},
        {"%4", "%4"},
        {"%", "%"},
        {"%zz", "%zz"},
        {"%4g", "%4g"},
        {"%A", "%%41"},
        {"a+b", "a+b"},
        {"\0x"s, "%00x"},
    };
    for (const CodingCase& c : cases) {
        EXPECT_EQ(c.plain, FB::URI::percentDecode(c.encoded)) << c.encoded;
    }
}

// A "%" near the end of the text must not make the decoder look past it:
// the text is copied out of a larger buffer whose next bytes are hex digits.
TEST(UriEncoding, DecodingStopsAtTheEndOfTheText) {
    const std::string buffer = "x%4142";
    for (std::size_t length = 1; length <= 3; ++length) {
        const std::string text = buffer.substr(0, length);
        EXPECT_EQ(text, FB::URI::percentDecode(text));
    }
    EXPECT_EQ("xA", FB::URI::percentDecode(buffer.substr(0, 4)));

    // Short texts live inside the string object, where a read past the end
    // goes unseen; this one fills a heap block of its own exactly, so a look
    // past its final "%" leaves the block and AddressSanitizer reports it.
    std::string longText(64, 'a');
    longText.back() = '%';
    EXPECT_EQ(longText, FB::URI::percentDecode(longText));
}

TEST(UriEncoding, DecodeUndoesEncodeForEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(all, FB::URI::percentDecode(FB::URI::percentEncode(all)));
}

struct FormatCase {
    const char* text;
    const char* withAuthority;
    const char* withoutAuthority;
};

TEST(UriFormat, WritesPartsInOrderEncodingPathAndQuery) {
    const FormatCase cases[] = {
        {"WEB://User@Host:8080/a%20b?x=1&y=%41#Top", "web://User@host:8080/a%20b?x=1&y=A#Top",
         "/a%20b?x=1&y=A#Top"},
        {"http://h/p", "http://h/p", "/p"},
        {"http://h/p?#", "http://h/p?=", "/p?="},
        {"u@h:80", "://u@h:80/", "/"},
        {"/abs/path", ":///abs/path", "/abs/path"},
        {"x://h/?b=%26&a=%3D", "x://h/?a=%3d&b=%26", "/?a=%3d&b=%26"},
        {"file:///home/x%20y", "file:///home/x%20y", "/home/x%20y"},
        {"web://server?a=b", "web://server/?a=b", "/?a=b"},
        {"x://h/#a b", "x://h/#a b", "/#a b"},
    };
    for (const FormatCase& c : cases) {
        const FB::URI uri(c.text);
        EXPECT_EQ(c.withAuthority, uri.format(true)) << c.text;
        EXPECT_EQ(c.withoutAuthority, uri.format(false)) << c.text;
    }
}

TEST(UriFormat, WritesNoPortForZero) {
    FB::URI uri("http://h:80/");
    uri.port = 0;
    EXPECT_EQ("http://h/", uri.format(true));
}

TEST(UriFormat, WritesThePortWithoutTheLocalesDigitGrouping) {
    testsupport::DottedDigitsLocale dotted;
    ASSERT_EQ("2,5 1.234.567", dotted.probe()) << "the test locale is not in force";
    FB::URI uri("http://h/");
    uri.port = 65535;
    EXPECT_EQ("http://h:65535/", uri.format(true));
}

// Texts whose parts could be misread once written back: each must read back
// as the URL it came from.
TEST(UriFormat, FormattedTextReadsBackAsTheSameUrl) {
    const char* texts[] = {
        "http://h?x=1",
        "http://h#a",
        "http://h\\dir\\file",
        "@a@b",
        "http://@a@b:8/",
        "http://h/p?a=b=c&k",
        "http://h/%3F%23%25?%26=%3D#x",
        "file://server/a?b#c",
        "/p?",
        "",
    };
    for (const char* text : texts) {
        const FB::URI first(text);
        const std::string formatted = first.format(true);
        EXPECT_EQ(first, FB::URI(formatted)) << text << " -> " << formatted;
    }
}

}  // namespace
