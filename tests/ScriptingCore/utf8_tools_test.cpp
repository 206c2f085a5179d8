// UTF-8 <-> wide text: round trips, one wchar_t per code point, and utfcpp's
// errors passing through.
#include <gtest/gtest.h>

#include <utf8.h>

#include <string>

#include "ScriptingCore/Utf8Tools.h"

namespace {

// Each case is checked in both directions, so a conversion that works only one way still fails.
// The four-byte case expects U+1F600 as one wchar_t, not as a pair of surrogates.
TEST(Utf8Tools, ConvertsBothWays) {
    struct Case {
        const char* label;
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"empty", "", L""},
        {"ASCII", "echo", L"echo"},
        {"two bytes", "\xc3\xa9", std::wstring(1, static_cast<wchar_t>(0xE9))},
        {"three bytes", "\xe2\x82\xac", std::wstring(1, static_cast<wchar_t>(0x20AC))},
        {"four bytes, one wchar_t", "\xf0\x9f\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
        {"mixed", "a\xc3\xa9z", std::wstring{L'a', static_cast<wchar_t>(0xE9), L'z'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.wide, FB::wideFromUtf8(c.utf8)) << c.label;
        EXPECT_EQ(c.utf8, FB::utf8FromWide(c.wide)) << c.label;
    }
}

TEST(Utf8Tools, BadUtf8IsRefused) {
    // "ab\xc3" ends inside a two-byte sequence, and utfcpp reports that as not_enough_room rather
    // than invalid_utf8.
    EXPECT_THROW(FB::wideFromUtf8("ab\xc3"), utf8::not_enough_room);
    EXPECT_THROW(FB::wideFromUtf8("\x80"), utf8::invalid_utf8);
    EXPECT_THROW(FB::wideFromUtf8("\xc0\xaf"), utf8::invalid_utf8);  // overlong '/'
    EXPECT_THROW(FB::wideFromUtf8("\xed\xa0\x80"), utf8::invalid_code_point);  // surrogate
    EXPECT_THROW(FB::wideFromUtf8("\xf4\x90\x80\x80"), utf8::invalid_code_point);  // above U+10FFFF
}

TEST(Utf8Tools, WideValuesThatAreNoCodePointAreRefused) {
    // 0xD800 and 0xDFFF are the ends of the surrogate range, 0x110000 is one past the last code
    // point, and -1 covers a negative wchar_t. Each one follows a valid "a", so the refusal must
    // come from a later character and not only from the first.
    const wchar_t bad[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                           static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)};
    for (wchar_t c : bad) {
        EXPECT_THROW(FB::utf8FromWide(std::wstring(L"a") + c), utf8::invalid_code_point)
            << static_cast<long>(c);
    }
}

TEST(Utf8Tools, UpperCaseWide) {
    // Only the letters change; the digits and the blank are kept as they are.
    EXPECT_EQ(L"ECHO 42", FB::upperCaseWide(L"echo 42"));
    EXPECT_EQ(L"", FB::upperCaseWide(L""));
}

}  // namespace
