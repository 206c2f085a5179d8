// How texts split into the parts of a URL, and which texts are refused.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <stdexcept>

#include <boost/lexical_cast.hpp>

#include "ScriptingCore/URI.h"
#include "support/dotted_digits_locale.h"
#include "support/temp_dir.h"

namespace {

using Query = std::map<std::string, std::string>;

struct ParseCase {
    const char* text;
    const char* protocol;
    const char* userInfo;
    const char* host;
    int port;
    const char* path;
    Query query;
    const char* anchor;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class UriParse : public testing::TestWithParam<ParseCase> {};

TEST_P(UriParse, SplitsIntoParts) {
    const ParseCase& c = GetParam();
    const FB::URI uri = FB::URI::parse(c.text);
    EXPECT_EQ(c.protocol, uri.protocol);
    EXPECT_EQ(c.userInfo, uri.userInfo);
    EXPECT_EQ(c.host, uri.host);
    EXPECT_EQ(c.port, uri.port);
    EXPECT_EQ(c.path, uri.path);
    EXPECT_EQ(c.query, uri.query);
    EXPECT_EQ(c.anchor, uri.anchor);
}

INSTANTIATE_TEST_SUITE_P(Parts, UriParse, testing::Values(
    ParseCase{"WEB://User@Host:8080/a%20b?x=1&y=%41#Top", "web", "User", "host", 8080, "/a b",
              {{"x", "1"}, {"y", "A"}}, "Top"},
    ParseCase{"u@h:80", "", "u", "h", 80, "/", {}, ""},
    ParseCase{"user:pass@host", "", "user:pass", "host", 0, "/", {}, ""},
    ParseCase{"server", "", "", "server", 0, "/", {}, ""},
    ParseCase{"/abs/path", "", "", "", 0, "/abs/path", {}, ""},
    ParseCase{"h\\dir\\f", "", "", "h", 0, "\\dir\\f", {}, ""},
    ParseCase{"FILE:///home/x%20y", "file", "", "", 0, "/home/x y", {}, ""},
    ParseCase{"file://server/share", "file", "", "", 0, "server/share", {}, ""},
    ParseCase{"file://u@h:99?q#a", "file", "", "", 0, "u@h:99", {{"q", ""}}, "a"},
    ParseCase{"http://a@b@c/", "http", "a", "b@c", 0, "/", {}, ""},
    ParseCase{"http://h:+80/", "http", "", "h", 80, "/", {}, ""},
    ParseCase{"http://h:0/", "http", "", "h", 0, "/", {}, ""},
    ParseCase{"http://h:65535/", "http", "", "h", 65535, "/", {}, ""},
    ParseCase{"http://h/p#a#b?c", "http", "", "h", 0, "/p", {}, "a#b?c"},
    ParseCase{"http://h/p?q#", "http", "", "h", 0, "/p", {{"q", ""}}, ""}));

// The host part ends where the query or the anchor begins, not only at a path
// separator; the path is then "/", as for a host part with nothing after it.
INSTANTIATE_TEST_SUITE_P(HostEndsAtQueryOrAnchor, UriParse, testing::Values(
    ParseCase{"web://server?a=b", "web", "", "server", 0, "/", {{"a", "b"}}, ""},
    ParseCase{"http://h#a", "http", "", "h", 0, "/", {}, "a"},
    ParseCase{"http://u@H:81?x=1#t", "http", "u", "h", 81, "/", {{"x", "1"}}, "t"},
    ParseCase{"p?a=1", "", "", "p", 0, "/", {{"a", "1"}}, ""}));

INSTANTIATE_TEST_SUITE_P(Query, UriParse, testing::Values(
    ParseCase{"/p?a=1&a=2", "", "", "", 0, "/p", {{"a", "2"}}, ""},
    ParseCase{"/p?a=1&a", "", "", "", 0, "/p", {{"a", ""}}, ""},
    ParseCase{"/p?", "", "", "", 0, "/p", {{"", ""}}, ""},
    ParseCase{"/p?a&&b", "", "", "", 0, "/p", {{"a", ""}, {"", ""}, {"b", ""}}, ""},
    ParseCase{"/p?%3D=%26&x+y=1", "", "", "", 0, "/p", {{"=", "&"}, {"x+y", "1"}}, ""},
    // A value keeps every "=" after the first: base64 padding survives.
    ParseCase{"/p?a=b=c", "", "", "", 0, "/p", {{"a", "b=c"}}, ""},
    ParseCase{"/p?sig=QUJD==&k=", "", "", "", 0, "/p", {{"sig", "QUJD=="}, {"k", ""}}, ""}));

struct RefusedCase {
    const char* text;
    bool badPort;  // else a bad protocol
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class UriRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(UriRefused, Throws) {
    const RefusedCase& c = GetParam();
    if (c.badPort) {
        EXPECT_THROW(FB::URI::parse(c.text), boost::bad_lexical_cast);
    } else {
        try {
            FB::URI::parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("URI: invalid characters in protocol part", e.what());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Protocol, UriRefused, testing::Values(
    RefusedCase{"we-b://x", false},
    RefusedCase{"/p?u=web://x", false},
    RefusedCase{"h\xc3\xa9://x", false}));

// A port must be a number a TCP port can have; the low 16 bits of a larger
// number would silently name another port, or none.
INSTANTIATE_TEST_SUITE_P(Port, UriRefused, testing::Values(
    RefusedCase{"mailto:someone", true},
    RefusedCase{"h:", true},
    RefusedCase{"h:8a", true},
    RefusedCase{"h: 80", true},
    RefusedCase{"h:80:81", true},
    RefusedCase{"h:-1", true},
    RefusedCase{"h:65536", true},
    RefusedCase{"h:131152", true},
    RefusedCase{"h:2147483648", true},
    RefusedCase{"http://h:99999999999999999999/", true}));

// Letters, digits and case are those of ASCII, whatever the C locale says
// about bytes above 127. A Latin-1 locale, where isalnum(0xE9) holds and
// tolower(0xC9) is 0xE9, is built for the test in a private directory.
TEST(UriParseLocale, ProtocolAndHostAreAsciiUnderALatin1Locale) {
    testsupport::TempDir dir;
    const std::string build = "localedef -i fr_FR -f ISO-8859-1 '" + dir.file("latin1") +
                              "' >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(build.c_str()))
        << "localedef cannot build a Latin-1 locale (the package locales holds its sources)";
    ASSERT_EQ(0, setenv("LOCPATH", dir.path().c_str(), 1));
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "latin1"));
    ASSERT_TRUE(std::isalnum(0xE9));  // the locale really differs from ASCII

    EXPECT_THROW(FB::URI::parse("\xc9t\xe9://h"), std::runtime_error);
    EXPECT_EQ("\xc9t\xc9-a", FB::URI::parse("x://\xc9T\xc9-A/").host);

    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

// A port is plain decimal digits whatever the host's locale: "8.080" is no
// port, not 8080.
TEST(UriParseLocale, PortIsReadWithoutTheLocalesDigitGrouping) {
    testsupport::DottedDigitsLocale dotted;
    ASSERT_EQ("2,5 1.234.567", dotted.probe()) << "the test locale is not in force";
    EXPECT_EQ(8080, FB::URI::parse("http://h:8080/").port);
    EXPECT_EQ(80, FB::URI::parse("h:+80").port);
    EXPECT_THROW(FB::URI::parse("http://h:8.080/"), boost::bad_lexical_cast);
    EXPECT_THROW(FB::URI::parse("h:1.0"), boost::bad_lexical_cast);
}

}  // namespace
