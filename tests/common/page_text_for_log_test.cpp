/*
 * Tests pageTextForLog. It escapes newline, carriage return and tab as backslash letters and other
 * control bytes as \x with two hex digits, while leaving UTF-8 bytes untouched. It then cuts the
 * escaped text at kPageTextLogLimit, appending kPageTextCutMark, without splitting a multi-byte
 * character. hasControlCharacter is checked for plain text, a line break and 0x7f.
 */
#include "common/PageTextForLog.h"

#include <gtest/gtest.h>

#include <string>

using qmkhelpers::kPageTextCutMark;
using qmkhelpers::kPageTextLogLimit;
using qmkhelpers::pageTextForLog;

TEST(PageTextForLog, EscapesControlCharactersSoOneEntryStaysOneLine) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"https://quillmark.com/a.rpm", "https://quillmark.com/a.rpm"},
        {"a\nb", "a\\nb"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, pageTextForLog(c.in)) << c.in;
}

TEST(PageTextForLog, CutsLongTextAtTheLimitWithAMark) {
    // Text exactly at the limit comes back whole, with no mark.
    EXPECT_EQ(std::string(kPageTextLogLimit, 'a'), pageTextForLog(std::string(kPageTextLogLimit, 'a')));
    const std::string cut = pageTextForLog(std::string(16000, 'a'));
    EXPECT_EQ(std::string(kPageTextLogLimit, 'a') + kPageTextCutMark, cut);

    // Escapes count in the limit: a text of line breaks is cut too.
    const std::string breaks = pageTextForLog(std::string(4000, '\n'));
    EXPECT_LE(breaks.size(), kPageTextLogLimit + std::string(kPageTextCutMark).size());
    EXPECT_EQ(std::string::npos, breaks.find('\n'));
}

TEST(PageTextForLog, NeverSplitsAUtf8Character) {
    // One ASCII byte shifts the two-byte characters so the limit falls inside one.
    std::string text = "x";
    for (int i = 0; i < 1000; ++i) text += "\xc3\xa9";
    const std::string cut = pageTextForLog(text);
    const std::string kept = cut.substr(0, cut.size() - std::string(kPageTextCutMark).size());
    // The kept part is one byte short of the limit and ends on a character's final byte, so the
    // character the limit fell inside was dropped whole.
    ASSERT_EQ(kPageTextLogLimit - 1, kept.size());
    EXPECT_EQ('\xa9', kept.back());
}

TEST(PageTextForLog, FindsControlCharacters) {
    EXPECT_FALSE(qmkhelpers::hasControlCharacter("pkg.rpm"));
    EXPECT_TRUE(qmkhelpers::hasControlCharacter("pkg.rpm?\n[forged]"));
    EXPECT_TRUE(qmkhelpers::hasControlCharacter("a\x7f"));
}
