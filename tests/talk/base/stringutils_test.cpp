// Bounded formatting, file-name-safe characters and splitting.
#include "talk/base/stringutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talk/base/stringsplit.h"

using namespace talk_base;

TEST(FormatInto, CutsATextThatDoesNotFit) {
    char out[16];
    // A 16-byte buffer holds 15 characters plus the terminator, so the 20-character text is cut to
    // "abcdefghijklmno" and the return value is the 15 characters actually written, not the full
    // length.
    EXPECT_EQ(15, FormatInto(out, sizeof out, "%s", "abcdefghijklmnopqrst"));
    EXPECT_STREQ("abcdefghijklmno", out);
    EXPECT_EQ(5, FormatInto(out, sizeof out, "%d-%s", 42, "ab"));
    EXPECT_STREQ("42-ab", out);
    // A size of 1 leaves room only for the terminator, giving an empty string and 0.
    EXPECT_EQ(0, FormatInto(out, 1, "%s", "abc"));
    EXPECT_STREQ("", out);
    // A zero size or a null buffer writes nothing and returns 0.
    EXPECT_EQ(0, FormatInto(out, 0, "%s", "abc"));
    EXPECT_EQ(0, FormatInto(nullptr, 8, "%s", "abc"));
}

TEST(FilenameSafeChar, ReplacesWhatFileNamesMustNotHold) {
    // The NUL is appended separately because the literal would end at it.
    const std::string in = std::string("a\x01\"*/:<>?\\|\x7f\x80\xff-.") + '\0';
    std::string out;
    for (char ch : in) out += FilenameSafeChar(ch);
    // The ten characters from \x01 to | become '_', as do \x80, \xff and the NUL; \x7f, '-' and
    // '.' are kept.
    EXPECT_EQ(std::string("a__________\x7f__-.") + '_', out);
    // EXPECT_EQ compares the pointers here, so each call must return the same pointer.
    EXPECT_EQ(EmptyText(), EmptyText());
    EXPECT_STREQ("", EmptyText());
}

TEST(Split, TableOfCases) {
    typedef std::vector<std::string> Pieces;
    struct Case {
        const char* name;
        size_t (*split)(const std::string&, char, Pieces*);
        std::string source;
        char delimiter;
        Pieces expected;
    } cases[] = {
        {"on", SplitOn, "info  file", ' ', {"info", "file"}},
        {"on empty", SplitOn, "", ' ', {}},
        {"on blank", SplitOn, " ", ' ', {}},
        {"on edges", SplitOn, " a b ", ' ', {"a", "b"}},
        {"keep", SplitKeepEmpty, "a,,b", ',', {"a", "", "b"}},
        {"keep empty", SplitKeepEmpty, "", ',', {""}},
        {"keep edges", SplitKeepEmpty, ",a,", ',', {"", "a", ""}},
    };
    for (const Case& c : cases) {
        // The "stale" entry shows that each split replaces the list rather than appending to it.
        Pieces pieces = {"stale"};
        EXPECT_EQ(c.expected.size(), c.split(c.source, c.delimiter, &pieces)) << c.name;
        EXPECT_EQ(c.expected, pieces) << c.name;
    }
}

TEST(Split, AppendAndNullLists) {
    std::vector<std::string> pieces = {"x"};
    // 3 is the list's size afterwards: "x" plus "a" and "b", with the empty piece between the two
    // spaces dropped.
    EXPECT_EQ(3u, SplitAppend("a  b", ' ', &pieces));
    EXPECT_EQ((std::vector<std::string>{"x", "a", "b"}), pieces);
    EXPECT_EQ(0u, SplitAppend("a b", ' ', nullptr));
    EXPECT_EQ(0u, SplitOn("a b", ' ', nullptr));
    EXPECT_EQ(0u, SplitBracketed("a b", ' ', '[', ']', nullptr));
}

TEST(Split, BracketedTableOfCases) {
    struct Case {
        std::string source;
        std::vector<std::string> expected;
    } cases[] = {
        {"a [b c] d", {"a", "b c", "d"}},
        {"[b c] d", {"b c", "d"}},
        {"a [] d", {"a", "", "d"}},
        {"a [b c d", {"a", "[b", "c", "d"}},  // no end mark: split as it is
        {"x [1] y [2 3]", {"x", "1", "y", "2 3"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces = {"stale"};
        // An unclosed '[' falls back to plain splitting and keeps the bracket in its piece.
        EXPECT_EQ(c.expected.size(), SplitBracketed(c.source, ' ', '[', ']', &pieces)) << c.source;
        EXPECT_EQ(c.expected, pieces) << c.source;
    }
}
