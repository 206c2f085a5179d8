// convertTo for the value targets: one table per target of held value ->
// result, or refusal naming the held type and the rule's target. Then the
// same conversions under a host locale that writes numbers with a comma.
#include <gtest/gtest.h>

#include <boost/logic/tribool.hpp>
#include <boost/make_shared.hpp>
#include <utf8.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "ScriptingCore/Variant.h"
#include "support/dotted_digits_locale.h"
#include "support/temp_dir.h"

namespace {

using FB::variant;
namespace vd = FB::variant_detail;

// One row of a conversion table: the held variant and either the value convertTo<T> must give or,
// when result is empty, a refusal. refusalTarget is the target the bad_variant_cast must name. It
// is T by default, but the bool and tribool rows below pass long.
template <typename T>
struct Case {
    const char* label;
    variant held;
    std::optional<T> result;  // none: refused
    const std::type_info* refusalTarget = &typeid(T);
};

// Builds a row that expects success. T is deduced from result, so rows whose literal has another
// type, such as const char* for std::string, give T explicitly.
template <typename T>
Case<T> gives(const char* label, const variant& held, const T& result) {
    return Case<T>{label, held, result};
}

// Builds a row that expects a refusal. The row stores the address of a type_info, which is valid
// for the whole program, so the pointer stays good after this call returns.
template <typename T>
Case<T> refused(const char* label, const variant& held, const std::type_info& target = typeid(T)) {
    return Case<T>{label, held, std::nullopt, &target};
}

// A success row fails if the value differs or if convertTo throws anything derived from
// std::exception. A refusal row fails if a value comes back, and it checks the bad_variant_cast's
// from and to strings. Other exceptions leave this function and are left to the test framework.
template <typename T>
void checkTable(const std::vector<Case<T>>& cases) {
    for (const Case<T>& c : cases) {
        if (c.result) {
            try {
                // The template keyword is required because c has a type that depends on T.
                EXPECT_EQ(*c.result, c.held.template convertTo<T>()) << c.label;
            } catch (const std::exception& e) {
                ADD_FAILURE() << c.label << ": threw " << typeid(e).name();
            }
            continue;
        }
        try {
            T got = c.held.template convertTo<T>();
            ADD_FAILURE() << c.label << ": gave " << ::testing::PrintToString(got);
        } catch (const FB::bad_variant_cast& e) {
            // from must be the name of the stored type, so a refusal that reports some
            // intermediate type instead fails here.
            EXPECT_STREQ(c.held.heldType().name(), e.from) << c.label;
            EXPECT_STREQ(c.refusalTarget->name(), e.to) << c.label;
        }
    }
}

// Uses variant's two-argument constructor; the tables use it for the less common integer widths,
// unsigned values and weak pointers.
template <typename T>
variant exact(T value) {
    return variant(value, true);
}

// Used as held values: NaN is refused by every integer target and by bool, and infinity is written
// as "inf".
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(VariantConversion, ToText) {
    checkTable<std::string>({
        gives<std::string>("text", variant("abc"), "abc"),
        gives<std::string>("half", variant(0.5), "0.5"),
        gives<std::string>("two", variant(2.0), "2"),
        gives<std::string>("tenth", variant(0.1), "0.1"),
        gives<std::string>("hundred thousand", variant(100000.0), "100000"),
        gives<std::string>("million", variant(1000000.0), "1e+06"),
        gives<std::string>("1e21", variant(1e21), "1e+21"),
        gives<std::string>("six digits", variant(1.0 / 3.0), "0.333333"),
        gives<std::string>("negative", variant(-2.5), "-2.5"),
        gives<std::string>("float tenth", variant(0.1f), "0.1"),
        gives<std::string>("infinity", variant(inf), "inf"),
        gives<std::string>("int", variant(-12), "-12"),
        gives<std::string>("unsigned", exact(4000000000u), "4000000000"),
        gives<std::string>("true", variant(true), "true"),
        gives<std::string>("false", variant(false), "false"),
        gives<std::string>("wide", variant(L"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80"),
        gives<std::string>("long", exact(-9000000000L), "-9000000000"),
        gives<std::string>("unsigned long", exact(18000000000000000000UL), "18000000000000000000"),
        gives<std::string>("short", exact<short>(-5), "-5"),
        gives<std::string>("unsigned short", exact<unsigned short>(65535), "65535"),
        gives<std::string>("char", exact('A'), "A"),
        gives<std::string>("unsigned char", exact<unsigned char>(65), "A"),
        refused<std::string>("nothing", variant()),
        refused<std::string>("undefined", variant(vd::empty())),
        refused<std::string>("null", variant(vd::null())),
        refused<std::string>("long long", exact(5LL)),
        refused<std::string>("unsigned long long", exact(5ULL)),
        refused<std::string>("list", variant(FB::VariantList{1})),
        refused<std::string>("map", variant(FB::VariantMap{})),
        refused<std::string>("error pointer", variant(boost::make_shared<FB::script_error>("e"))),
    });
}

TEST(VariantConversion, ToInt) {
    checkTable<int>({
        gives("int", variant(5), 5),
        gives("char", exact<char>(-3), -3),
        gives("unsigned char", exact<unsigned char>(200), 200),
        gives("short", exact<short>(-7), -7),
        gives("unsigned short", exact<unsigned short>(65535), 65535),
        gives("unsigned int max fit", exact(2147483647u), 2147483647),
        refused<int>("unsigned int 2^31", exact(2147483648u)),
        gives("long min fit", exact(-2147483648L), -2147483647 - 1),
        refused<int>("long below", exact(-2147483649L)),
        refused<int>("long above", exact(2147483648L)),
        refused<int>("long long above", exact(2147483648LL)),
        gives("long long", exact(-5LL), -5),
        refused<int>("unsigned long 2^31", exact(2147483648UL)),
        gives("unsigned long long", exact(5ULL), 5),
        gives("float 3.7", variant(3.7f), 3),
        gives("float -3.7", variant(-3.7f), -3),
        refused<int>("float -2^31", variant(-2147483648.0f)),
        refused<int>("float 2^31", variant(2147483648.0f)),
        refused<int>("float nan", variant(std::numeric_limits<float>::quiet_NaN())),
        gives("double 3.7", variant(3.7), 3),
        gives("double -3.7", variant(-3.7), -3),
        gives("double just below 2^31", variant(2147483647.9), 2147483647),
        refused<int>("double 2^31", variant(2147483648.0)),
        refused<int>("double -2^31-1", variant(-2147483649.0)),
        gives("double -2^31-0.9", variant(-2147483648.9), -2147483647 - 1),
        gives("double -2^31-0.5", variant(-2147483648.5), -2147483647 - 1),
        refused<int>("double nan", variant(nan)),
        refused<int>("double -inf", variant(-inf)),
        gives("true", variant(true), 1),
        gives("false", variant(false), 0),
        gives("text with tail", variant("12abc"), 12),
        gives("leading blank", variant(" 7"), 7),
        gives("leading white space", variant("\t\n\v\f\r5"), 5),
        gives("plus sign", variant("+8"), 8),
        gives("minimum text", variant("-2147483648"), -2147483647 - 1),
        refused<int>("letters", variant("abc")),
        refused<int>("empty text", variant("")),
        refused<int>("text above", variant("2147483648")),
        refused<int>("sign only", variant("-")),
        gives("wide text", variant(L"42"), 42),
        refused<int>("wide letters", variant(L"x")),
        refused<int>("nothing", variant()),
        refused<int>("undefined", variant(vd::empty())),
        refused<int>("null", variant(vd::null())),
        refused<int>("list", variant(FB::VariantList{1})),
    });
}

// These rows take long as 64 bits, since 4000000000 and -9000000000 fit. 2^63 as an unsigned value
// is one past the largest long and is refused, while 2^63-1 converts. Both double and float -2^63
// are refused, although long long's minimum converts. Text "2147483648" converts here even though
// int refused it.
TEST(VariantConversion, ToLong) {
    checkTable<long>({
        gives("long", exact(-9000000000L), -9000000000L),
        gives("int", variant(-4), -4L),
        gives("unsigned int", exact(4000000000u), 4000000000L),
        gives("long long min", exact(std::numeric_limits<long long>::min()), std::numeric_limits<long>::min()),
        refused<long>("unsigned long 2^63", exact(9223372036854775808UL)),
        refused<long>("unsigned long long 2^63", exact(9223372036854775808ULL)),
        gives("unsigned long long max fit", exact(9223372036854775807ULL), 9223372036854775807L),
        refused<long>("double -2^63", variant(-9223372036854775808.0)),
        refused<long>("double 2^63", variant(9223372036854775808.0)),
        refused<long>("float -2^63", variant(-9223372036854775808.0f)),
        gives("double in range", variant(-9.2e18), -9200000000000000000L),
        gives("double truncated", variant(-2.9), -2L),
        refused<long>("double nan", variant(nan)),
        gives("text above int", variant("2147483648"), 2147483648L),
        refused<long>("text above long", variant("9223372036854775808")),
        gives("wide text", variant(L" -3x"), -3L),
        gives("true", variant(true), 1L),
        refused<long>("null", variant(vd::null())),
    });
}

// Text must begin with a number after optional blanks: " -1e3x" gives -1000 and ".25" gives 0.25.
// The text "nan" is refused even though a held NaN is a double.
TEST(VariantConversion, ToDouble) {
    checkTable<double>({
        gives("double", variant(2.5), 2.5),
        gives("int", variant(-3), -3.0),
        gives("unsigned int", exact(4000000000u), 4000000000.0),
        gives("long", exact(-9000000000L), -9000000000.0),
        gives("unsigned long long", exact(18000000000000000000ULL), 18000000000000000000.0),
        gives("char", exact('A'), 65.0),
        gives("short", exact<short>(-2), -2.0),
        gives("float", variant(0.5f), 0.5),
        gives("true", variant(true), 1.0),
        gives("false", variant(false), 0.0),
        gives("text", variant("2.5"), 2.5),
        gives("text with tail", variant(" -1e3x"), -1000.0),
        gives("text with leading point", variant(".25"), 0.25),
        refused<double>("letters", variant("abc")),
        refused<double>("empty text", variant("")),
        refused<double>("text nan", variant("nan")),
        gives("wide text", variant(L"0.125"), 0.125),
        refused<double>("nothing", variant()),
        refused<double>("null", variant(vd::null())),
        refused<double>("map", variant(FB::VariantMap{})),
    });
}

// Texts "yes", "y", "true", "t" and "1" give true in any ASCII case. Other texts, such as "2",
// "yes ", "yess", a non-ASCII byte or fullwidth letters, give false rather than a refusal. Numbers
// are truncated first, so 0.4 and -0.9 are false and 1.5 is true. Refusals name long as their
// target, and 1e300, which is beyond long, is refused like NaN.
TEST(VariantConversion, ToBool) {
    const std::type_info& asLong = typeid(long);
    checkTable<bool>({
        gives("true", variant(true), true),
        gives("false", variant(false), false),
        gives("TRUE", variant("TRUE"), true),
        gives("Yes", variant("Yes"), true),
        gives("y", variant("y"), true),
        gives("1", variant("1"), true),
        gives("t", variant("t"), true),
        gives("T", variant("T"), true),
        gives("no", variant("no"), false),
        gives("0", variant("0"), false),
        gives("2", variant("2"), false),
        gives("text false", variant("false"), false),
        gives("empty text", variant(""), false),
        gives("trailing blank", variant("yes "), false),
        gives("longer word", variant("yess"), false),
        gives("non-ASCII byte", variant("y\xc3\xa9"), false),
        gives("wide True", variant(L"True"), true),
        gives("wide YES", variant(L"YES"), true),
        gives("wide fullwidth YES", variant(L"\uFF39\uFF25\uFF33"), false),
        gives("wide no", variant(L"nope"), false),
        gives("int 2", variant(2), true),
        gives("int 0", variant(0), false),
        gives("double 0.4", variant(0.4), false),
        gives("double -0.9", variant(-0.9), false),
        gives("double 1.5", variant(1.5), true),
        gives("unsigned long long", exact(5ULL), true),
        refused<bool>("double nan", variant(nan), asLong),
        refused<bool>("double too large", variant(1e300), asLong),
        refused<bool>("nothing", variant(), asLong),
        refused<bool>("undefined", variant(vd::empty()), asLong),
        refused<bool>("null", variant(vd::null()), asLong),
        refused<bool>("list", variant(FB::VariantList{}), asLong),
    });
}

// Nothing, undefined and null give indeterminate instead of a refusal. Other values follow the
// bool rows, and a list is still refused with long as the target.
TEST(VariantConversion, ToTriState) {
    using boost::logic::tribool;
    struct TriCase {
        const char* label;
        variant held;
        int expected;  // 1 true, 0 false, -1 indeterminate
    };
    const TriCase cases[] = {
        {"nothing", variant(), -1},        {"undefined", variant(vd::empty()), -1},
        {"null", variant(vd::null()), -1}, {"yes", variant("yes"), 1},
        {"zero", variant(0), 0},           {"false", variant(false), 0},
    };
    for (const TriCase& c : cases) {
        tribool got = c.held.convertTo<tribool>();
        // Indeterminate must be tested first, because a tribool in that state also counts as false
        // when used as a bool.
        const int state = boost::logic::indeterminate(got) ? -1 : (got ? 1 : 0);
        EXPECT_EQ(c.expected, state) << c.label;
    }
    checkTable<tribool>({refused<tribool>("list", variant(FB::VariantList{}), typeid(long))});
}

// convertTo<void> succeeds for any held value, including nothing at all. The size check shows that
// the held list is left untouched.
TEST(VariantConversion, ToNothingDiscards) {
    variant list(FB::VariantList{1});
    EXPECT_NO_THROW(list.convertTo<void>());
    EXPECT_NO_THROW(variant().convertTo<void>());
    EXPECT_EQ(1u, list.heldValue<FB::VariantList>().size());
}

// A lone surrogate makes utfcpp's invalid_code_point escape from the text, int and double
// conversions alike, without being turned into a bad_variant_cast.
TEST(VariantConversion, WideTextErrorsPassThrough) {
    const variant surrogate(std::wstring(1, static_cast<wchar_t>(0xD800)));
    EXPECT_THROW(surrogate.convertTo<std::string>(), utf8::invalid_code_point);
    EXPECT_THROW(surrogate.convertTo<int>(), utf8::invalid_code_point);
    EXPECT_THROW(surrogate.convertTo<double>(), utf8::invalid_code_point);
}

// A host (a browser in a German locale, say) that writes numbers as 2,5 and
// groups thousands with dots must not change what the framework reads or
// writes.
class CommaLocale : public ::testing::Test {
protected:
    // Restores the C locale copied at construction, so a failed ASSERT still leaves later tests in
    // the locale they started with.
    void TearDown() override { std::setlocale(LC_ALL, savedC.c_str()); }

    // The framework's conversions of numbers both ways; the locale must not
    // show in any of them.
    static void expectLocaleFreeConversions() {
        // Written with a dot and without grouping, whatever the locale says.
        EXPECT_EQ("2.5", variant(2.5).convertTo<std::string>());
        EXPECT_EQ("1234567", variant(1234567).convertTo<std::string>());
        EXPECT_EQ("1.5e+07", variant(15000000.0).convertTo<std::string>());
        EXPECT_EQ(2.5, variant("2.5").convertTo<double>());
        // The comma ends the number like any other non-digit, so "2,5" gives 2.0. Likewise the dot
        // ends an integer, so "1.234" gives 1 for both int and long.
        EXPECT_EQ(2.0, variant("2,5").convertTo<double>());
        EXPECT_EQ(1, variant("1.234").convertTo<int>());
        EXPECT_EQ(1L, variant(L"1.234").convertTo<long>());
    }

    // Filled before each test body runs, because gtest builds a new fixture for each test.
    // setlocale's returned text may be overwritten by its next call, so it is copied into a string
    // here.
    std::string savedC = std::setlocale(LC_ALL, nullptr);
};

TEST_F(CommaLocale, GlobalCppLocaleIsNotUsed) {
    // The probe must show a comma decimal point and dot grouping before the checks mean anything.
    testsupport::DottedDigitsLocale dotted;
    ASSERT_EQ("2,5 1.234.567", dotted.probe()) << "the test locale is not in force";
    expectLocaleFreeConversions();
}

// The C library's locale set to a comma locale (one installed, or else one
// compiled from the locale sources of the package locales into a temporary
// folder).
TEST_F(CommaLocale, CLocaleIsNotUsed) {
    testsupport::TempDir dir;
    // An installed de_DE.UTF-8 is tried first. Otherwise localedef compiles one into the temporary
    // directory, and LOCPATH points there only around the one setlocale call.
    bool haveComma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (!haveComma) {
        const std::string make = "localedef -i de_DE -f UTF-8 '" + dir.path() +
                                 "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(make.c_str()) == 0) {
            setenv("LOCPATH", dir.path().c_str(), 1);
            haveComma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
            unsetenv("LOCPATH");
        }
    }
    ASSERT_TRUE(haveComma) << "no comma locale can be made here (the package locales holds its sources)";
    // These confirm that the C library now uses a comma: strtod stops at the dot and reads "2.5"
    // as 2. The framework's own reading of 2.5 therefore cannot come from strtod under this
    // locale.
    ASSERT_STREQ(",", std::localeconv()->decimal_point);
    ASSERT_EQ(2.0, std::strtod("2.5", nullptr)) << "the C locale reads a comma here";
    expectLocaleFreeConversions();
}

}  // namespace
