// What a variant holds, how values enter it, copies, exact reads and the
// ordering. Type names are computed with typeid, as the platform gives them.
#include <gtest/gtest.h>

#include <boost/logic/tribool.hpp>
#include <boost/make_shared.hpp>

#include <limits>
#include <string>
#include <typeinfo>

#include "ScriptingCore/Variant.h"

namespace {

using FB::variant;
using FB::VariantList;
using FB::VariantMap;
namespace vd = FB::variant_detail;

// Checks the held type with ASSERT first, so a mismatch ends the helper before heldValue<T> is
// tried. Otherwise that read would throw bad_variant_cast instead of giving a readable failure.
template <typename T>
void expectHeld(const variant& v, const T& expected, const char* label) {
    ASSERT_EQ(typeid(T), v.heldType()) << label;
    EXPECT_EQ(expected, v.heldValue<T>()) << label;
}

TEST(Variant, EachConstructorStoresItsHeldType) {
    expectHeld(variant(true), true, "bool");
    expectHeld(variant(7), 7, "int");
    expectHeld(variant(2.5f), 2.5f, "float");
    expectHeld(variant(2.5), 2.5, "double");
    expectHeld(variant(std::string("abc")), std::string("abc"), "string");
    // C texts are stored as std::string and wide C texts as std::wstring, so reads must ask for
    // those string types.
    expectHeld(variant("abc"), std::string("abc"), "C text");
    expectHeld(variant(std::wstring(L"\u00e9")), std::wstring(L"\u00e9"), "wide string");
    expectHeld(variant(L"wide"), std::wstring(L"wide"), "wide C text");
    // A tribool is stored as a plain bool, and indeterminate is read back as false.
    expectHeld(variant(boost::logic::tribool(true)), true, "tribool true");
    expectHeld(variant(boost::logic::tribool(false)), false, "tribool false");
    expectHeld(variant(boost::logic::tribool(boost::logic::indeterminate)), false,
               "tribool indeterminate");
    // The second constructor argument keeps the argument's own type, here long and unsigned char,
    // rather than the type the one-argument constructor would pick.
    expectHeld(variant(static_cast<long>(5), true), 5L, "exact long");
    expectHeld(variant(static_cast<unsigned char>(65), true), static_cast<unsigned char>(65),
               "exact unsigned char");
    EXPECT_EQ(typeid(vd::empty), variant(vd::empty()).heldType());
    EXPECT_EQ(typeid(VariantList), variant(VariantList{1, 2}).heldType());
    EXPECT_EQ(typeid(VariantMap), variant(VariantMap{{"a", 1}}).heldType());
    EXPECT_EQ(typeid(FB::ScriptErrorPtr),
              variant(boost::make_shared<FB::script_error>("x")).heldType());
}

// A default variant reports typeid(void) and is not null. Reading it throws bad_variant_cast,
// whose from and to fields carry the platform names of the held and the asked type.
TEST(Variant, DefaultHoldsNothing) {
    variant v;
    EXPECT_TRUE(v.holdsNothing());
    EXPECT_FALSE(v.holdsNull());
    EXPECT_EQ(typeid(void), v.heldType());
    try {
        v.heldValue<int>();
        FAIL() << "nothing held cannot be read as int";
    } catch (const FB::bad_variant_cast& e) {
        EXPECT_STREQ(typeid(void).name(), e.from);
        EXPECT_STREQ(typeid(int).name(), e.to);
    }
}

// Empty object pointers, vd::null and null C text pointers all give the null state, which is
// distinct from holding nothing as in DefaultHoldsNothing.
TEST(Variant, EmptyObjectPointersAndMissingTextsBecomeNull) {
    EXPECT_TRUE(variant(FB::JSObjectPtr()).holdsNull());
    EXPECT_TRUE(variant(FB::JSAPIPtr()).holdsNull());
    EXPECT_TRUE(variant(vd::null()).holdsNull());
    EXPECT_TRUE(variant(static_cast<const char*>(nullptr)).holdsNull());
    EXPECT_TRUE(variant(static_cast<const wchar_t*>(nullptr)).holdsNull());

    // The exact-type constructor applies no rule.
    variant exact(FB::JSAPIPtr(), true);
    EXPECT_FALSE(exact.holdsNull());
    EXPECT_EQ(typeid(FB::JSAPIPtr), exact.heldType());
}

// Each case holds one type and asks for a close relative. heldValue must throw instead of
// converting. The captureless lambdas convert to the plain function pointer read, and return a
// bool only to fit that type, since reaching the return already means failure.
TEST(Variant, ExactReadMakesNoConversion) {
    struct Case {
        const char* label;
        variant value;
        const std::type_info& asked;
        bool (*read)(const variant&);
    };
    const Case cases[] = {
        {"int as long", variant(1), typeid(long), [](const variant& v) { return v.heldValue<long>() != 0; }},
        {"float as double", variant(1.5f), typeid(double),
         [](const variant& v) { return v.heldValue<double>() != 0; }},
        {"string as wide", variant("a"), typeid(std::wstring),
         [](const variant& v) { return !v.heldValue<std::wstring>().empty(); }},
        {"undefined as null", variant(vd::empty()), typeid(vd::null),
         [](const variant& v) { v.heldValue<vd::null>(); return true; }},
    };
    // ADD_FAILURE is used rather than FAIL so the loop goes on and every case is reported.
    for (const Case& c : cases) {
        try {
            c.read(c.value);
            ADD_FAILURE() << c.label << " was read";
        } catch (const FB::bad_variant_cast& e) {
            EXPECT_STREQ(c.value.heldType().name(), e.from) << c.label;
            EXPECT_STREQ(c.asked.name(), e.to) << c.label;
        }
    }
}

// Copying a list or map gives an independent container: replacing the copy leaves the original
// with its two elements and its one entry. Copying a shared pointer still points at the same
// script_error.
TEST(Variant, CopiesAreDeepExceptForSharedTargets) {
    variant list(VariantList{1, "two"});
    variant copy(list);
    copy = VariantList{3};
    EXPECT_EQ(2u, list.heldValue<VariantList>().size());

    variant map(VariantMap{{"a", 1}});
    variant mapCopy;
    mapCopy = map;
    mapCopy = VariantMap{};
    EXPECT_EQ(1u, map.heldValue<VariantMap>().size());

    auto error = boost::make_shared<FB::script_error>("shared");
    variant pointer(error);
    variant pointerCopy(pointer);
    EXPECT_EQ(error.get(), pointerCopy.heldValue<FB::ScriptErrorPtr>().get());
}

TEST(Variant, AssignmentReplacesTypeAndOrdering) {
    variant v(2.5);
    v = "text";
    EXPECT_EQ(typeid(std::string), v.heldType());
    EXPECT_TRUE(variant("abc") < v);  // ordered as texts now, not by type name

    // Self-assignment through a const reference must leave the one-element list intact.
    variant self(VariantList{1});
    const variant& alias = self;
    self = alias;
    EXPECT_EQ(1u, self.heldValue<VariantList>().size());

    variant moved(std::move(self));
    EXPECT_EQ(1u, moved.heldValue<VariantList>().size());
    EXPECT_TRUE(self.holdsNothing());  // a moved-from variant holds nothing
    // Two variants holding nothing are equivalent: neither precedes the other.
    EXPECT_FALSE(self < variant() || variant() < self);
}

// One row of the ordering table. precedes is the expected value of left < right.
struct OrderCase {
    const char* label;
    variant left;
    variant right;
    bool precedes;
};

// Values of the same type compare by value. NaN neither precedes nor follows 1.0, so both NaN rows
// expect false. Texts and lists compare element by element, with a prefix first: {2} against {1,
// 5} looks at 2 versus 1, so it does not precede. Maps compare by key, then by value.
TEST(Variant, Ordering) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const OrderCase cases[] = {
        {"nothing vs nothing", variant(), variant(), false},
        {"undefined vs undefined", variant(vd::empty()), variant(vd::empty()), false},
        {"null vs null", variant(vd::null()), variant(vd::null()), false},
        {"false before true", variant(false), variant(true), true},
        {"true not before false", variant(true), variant(false), false},
        {"ints", variant(1), variant(2), true},
        {"nan before number", variant(nan), variant(1.0), false},
        {"number before nan", variant(1.0), variant(nan), false},
        {"abc before abd", variant("abc"), variant("abd"), true},
        {"b not before ab", variant("b"), variant("ab"), false},
        {"prefix first", variant("ab"), variant("abc"), true},
        {"wide prefix first", variant(L"ab"), variant(L"abc"), true},
        {"list prefix first", variant(VariantList{1}), variant(VariantList{1, 2}), true},
        {"list by first element", variant(VariantList{2}), variant(VariantList{1, 5}), false},
        {"empty list first", variant(VariantList{}), variant(VariantList{0}), true},
        {"map by key", variant(VariantMap{{"a", 1}}), variant(VariantMap{{"b", 0}}), true},
        {"map by value", variant(VariantMap{{"a", 1}}), variant(VariantMap{{"a", 2}}), true},
        {"map not before itself", variant(VariantMap{{"a", 1}}), variant(VariantMap{{"a", 1}}), false},
    };
    for (const OrderCase& c : cases) EXPECT_EQ(c.precedes, c.left < c.right) << c.label;
}

// For every pair of different held types, a < b must equal the string comparison of their platform
// type names, whatever values they hold.
TEST(Variant, DifferentTypesOrderByTypeNameNotValue) {
    const variant values[] = {variant(), variant(2.5), variant(1), variant("x"), variant(vd::null()),
                              variant(true)};
    for (const variant& a : values) {
        for (const variant& b : values) {
            // Pairs of the same type compare by value, which the Ordering test covers.
            if (a.heldType() == b.heldType()) continue;
            const bool byName = std::string(a.heldType().name()) < b.heldType().name();
            EXPECT_EQ(byName, a < b) << a.heldType().name() << " vs " << b.heldType().name();
        }
    }
    // The platform names double before int, whatever the values.
    EXPECT_TRUE(variant(2.5) < variant(1));
    // The reverse comparison must be false, so the type-name rule gives one consistent order.
    EXPECT_FALSE(variant(1) < variant(2.5));
}

// A variant holding a shared pointer orders the same way as the pointers' own operator< in both
// directions, and never precedes a copy of itself.
TEST(Variant, SharedPointersOrderByOwner) {
    auto a = boost::make_shared<FB::script_error>("a");
    auto b = boost::make_shared<FB::script_error>("b");
    EXPECT_EQ(a < b, variant(a) < variant(b));
    EXPECT_EQ(b < a, variant(b) < variant(a));
    EXPECT_FALSE(variant(a) < variant(a));
}

}  // namespace
