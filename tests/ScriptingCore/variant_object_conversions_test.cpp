// Converting variants to page objects, scriptable objects, lists and maps.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/Variant.h"
#include "ScriptingCore/fake_page_object.h"
#include "ScriptingCore/scriptable_stub.h"

namespace {

using testsupport::FakePageObject;
using FB::variant;

// Expected type_info::name() strings of the two pointer types. Refusals carry such strings, so
// each must match byte for byte.
const char kJSAPIPtrName[] = "N5boost10shared_ptrIN2FB5JSAPIEEE";
const char kJSObjectPtrName[] = "N5boost10shared_ptrIN2FB8JSObjectEEE";

// Runs convert and expects a bad_variant_cast naming `from` and `to`.
template <typename Convert>
void expectRefused(Convert convert, const char* from, const char* to) {
    // If convert returns, the test fails. Exceptions other than bad_variant_cast leave this
    // function.
    try {
        convert();
        ADD_FAILURE() << "converted";
    } catch (const FB::bad_variant_cast& e) {
        EXPECT_STREQ(from, e.from);
        EXPECT_STREQ(to, e.to);
    }
}

// Runs read and expects exactly an FB::script_error (no subclass) with `text`.
template <typename Read>
void expectPlainScriptError(Read read, const std::string& text) {
    try {
        read();
        ADD_FAILURE() << "read";
    } catch (const FB::script_error& e) {
        // typeid of a reference to a polymorphic object gives its dynamic type, so a subclass of
        // script_error fails here even with the right text.
        EXPECT_EQ(typeid(FB::script_error), typeid(e));
        EXPECT_EQ(text, e.what());
    }
}

// A page object, a plug-in's own scriptable object, and two page objects whose inner field points
// at one of those two. The links are made in the constructor.
struct Objects {
    boost::shared_ptr<FakePageObject> page = boost::make_shared<FakePageObject>();
    boost::shared_ptr<teststub::PlainObject> own = boost::make_shared<teststub::PlainObject>();
    // A page object standing for the plug-in's own object.
    boost::shared_ptr<FakePageObject> ownOnPage = boost::make_shared<FakePageObject>();
    // A page object standing for another page object.
    boost::shared_ptr<FakePageObject> pageOnPage = boost::make_shared<FakePageObject>();
    Objects() {
        ownOnPage->inner = own;
        pageOnPage->inner = page;
    }
};

// Nothing, undefined, null and an empty held JSAPIPtr all give an empty pointer for both targets
// rather than a refusal.
TEST(PageObjectConversion, NoValueGivesAnEmptyPointer) {
    const variant values[] = {variant(), variant(FB::variant_detail::empty()),
                              variant(FB::variant_detail::null()), variant(FB::JSAPIPtr(), true)};
    for (const variant& value : values) {
        EXPECT_FALSE(value.convertTo<FB::JSObjectPtr>()) << value.heldType().name();
        EXPECT_FALSE(value.convertTo<FB::JSAPIPtr>()) << value.heldType().name();
    }
}

// A page object converts to itself whether it is held as a JSObjectPtr, a JSAPIPtr or a weak
// pointer. A wrapper standing for another page object gives that inner object. One standing for
// the own object stays itself as a JSObjectPtr, but gives the own object as a JSAPIPtr.
TEST(PageObjectConversion, HeldPointersGiveThePageObjectOrTheObjectBehindIt) {
    Objects o;
    const FB::JSAPIPtr pageAsApi = o.page;
    const FB::JSObjectPtr ownOnPage = o.ownOnPage;
    const FB::JSObjectPtr pageOnPage = o.pageOnPage;
    const FB::JSAPIPtr own = o.own;
    struct Case {
        variant value;
        FB::JSObjectPtr asPage;
        FB::JSAPIPtr asApi;
    } cases[] = {
        {variant(FB::JSObjectPtr(o.page)), o.page, o.page},
        {variant(pageAsApi), o.page, o.page},
        {variant(FB::JSAPIWeakPtr(pageAsApi), true), o.page, o.page},
        // Stands for our own object: as a page object it is itself.
        {variant(ownOnPage), ownOnPage, own},
        {variant(pageOnPage), o.page, o.page},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.asPage, c.value.convertTo<FB::JSObjectPtr>()) << c.value.heldType().name();
        EXPECT_EQ(c.asApi, c.value.convertTo<FB::JSAPIPtr>()) << c.value.heldType().name();
    }
}

// Once the only shared owner leaves the inner scope, the weak pointer has expired, and both
// targets give an empty pointer rather than a refusal.
TEST(PageObjectConversion, AnExpiredWeakPointerGivesAnEmptyPointer) {
    FB::JSAPIWeakPtr gone;
    {
        const FB::JSAPIPtr object = boost::make_shared<FakePageObject>();
        gone = object;
    }
    const variant value(gone, true);
    EXPECT_FALSE(value.convertTo<FB::JSObjectPtr>());
    EXPECT_FALSE(value.convertTo<FB::JSAPIPtr>());
}

// The own object is refused as a page object, and that refusal names JSObject as its target. A
// number or a text is refused with the JSAPIPtr type as the target for both requested types.
TEST(PageObjectConversion, RefusalsNameTheRowsTarget) {
    Objects o;
    const variant own{FB::JSAPIPtr(o.own)};
    expectRefused([&] { own.convertTo<FB::JSObjectPtr>(); }, kJSAPIPtrName, "N2FB8JSObjectE");
    EXPECT_EQ(o.own, own.convertTo<FB::JSAPIPtr>());

    const variant number(1);
    expectRefused([&] { number.convertTo<FB::JSObjectPtr>(); }, "i", kJSAPIPtrName);
    expectRefused([&] { number.convertTo<FB::JSAPIPtr>(); }, "i", kJSAPIPtrName);
    expectRefused([&] { variant("x").convertTo<FB::JSAPIPtr>(); },
                  typeid(std::string).name(), kJSAPIPtrName);
}

// Holds three elements, whatever length is set, so a length above three asks for indices with no
// stored element.
boost::shared_ptr<FakePageObject> pageArray(const variant& length) {
    auto array = boost::make_shared<FakePageObject>();
    array->properties["length"] = length;
    array->elements = {variant(10), variant("b"), variant(12.5)};
    return array;
}

// The length may be a number, a text or a double. Each index from 0 below it is read once, in
// order, and none is read for 0 or -1. Only the first three read values are compared, because only
// three elements are stored.
TEST(ListConversion, ReadsEveryIndexBelowTheLength) {
    struct Case {
        variant length;
        std::vector<int> indices;
    } cases[] = {
        {variant(3), {0, 1, 2}},
        {variant("2"), {0, 1}},
        {variant(0), {}},
        {variant(-1), {}},
        {variant(4.0), {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        const auto array = pageArray(c.length);
        const FB::VariantList list = variant(FB::JSObjectPtr(array)).convertTo<FB::VariantList>();
        EXPECT_EQ(c.indices, array->indicesRead);
        ASSERT_EQ(c.indices.size(), list.size());
        for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
            // Equality is tested as neither value being less than the other.
            EXPECT_FALSE(list[i] < array->elements[i] || array->elements[i] < list[i]) << i;
        }
    }
}

// A held list gives an equal copy, and null or nothing gives an empty list instead of a refusal.
TEST(ListConversion, HeldListsAndMissingObjects) {
    const FB::VariantList held{variant(1), variant("a")};
    const FB::VariantList copy = variant(held).convertTo<FB::VariantList>();
    EXPECT_FALSE(copy < held || held < copy);
    EXPECT_TRUE(variant(FB::variant_detail::null()).convertTo<FB::VariantList>().empty());
    EXPECT_TRUE(variant().convertTo<FB::VariantList>().empty());
}

// Only page objects become lists: a number and the own object are both refused with JSObjectPtr as
// the target.
TEST(ListConversion, RefusalsAndErrorsOfTheArray) {
    Objects o;
    expectRefused([] { variant(1).convertTo<FB::VariantList>(); }, "i", kJSObjectPtrName);
    expectRefused([&] { variant(FB::JSAPIPtr(o.own)).convertTo<FB::VariantList>(); }, kJSAPIPtrName,
                  kJSObjectPtrName);

    // The refusal to read "length" as a number passes through unchanged.
    const auto undefinedLength = pageArray(variant(FB::variant_detail::empty()));
    // The refusal names the held undefined type as from, and the type the length is read as as to.
    expectRefused([&] { variant(FB::JSObjectPtr(undefinedLength)).convertTo<FB::VariantList>(); },
                  "N2FB14variant_detail5emptyE", "l");

    // A page refusing the read: a plain script error with the same text.
    const auto noLength = boost::make_shared<FakePageObject>();
    // The page's refusal to read "length" comes out as a plain script_error carrying
    // invalid_member's text.
    expectPlainScriptError([&] { variant(FB::JSObjectPtr(noLength)).convertTo<FB::VariantList>(); },
                           FB::invalid_member("length").what());
}

// A length no 32-bit index reaches is refused before any element is read,
// rather than reading billions of elements.
TEST(ListConversion, LengthBeyondThirtyTwoBitIndicesIsRefused) {
    // 3e9 is above 2^31-1, so reading the length as an index is refused, naming the held double,
    // and no element index is ever read.
    const auto huge = pageArray(variant(3e9));
    expectRefused([&] { variant(FB::JSObjectPtr(huge)).convertTo<FB::VariantList>(); }, "d", "i");
    EXPECT_TRUE(huge->indicesRead.empty());
}

// Answers each property read with the number of reads before it.
class CountingPage : public FakePageObject {
public:
    // Records each name so the test can check the order of reads. The value returned is the number
    // of earlier reads, so the first read gives 0.
    FB::variant readProperty(const std::string& name) override {
        propertiesRead.push_back(name);
        return variant(static_cast<int>(propertiesRead.size()) - 1);
    }
};

// Each listed name is read once, repeats included, so "b" is read twice. The map keeps "b"'s first
// value, 0, rather than the later 2, and "a" gets 1.
TEST(MapConversion, ReadsEveryListedMemberAndKeepsTheFirstValueOfARepeat) {
    const auto object = boost::make_shared<CountingPage>();
    object->memberNames = {"b", "a", "b"};
    const FB::VariantMap map = variant(FB::JSObjectPtr(object)).convertTo<FB::VariantMap>();
    EXPECT_EQ(object->memberNames, object->propertiesRead);
    ASSERT_EQ(2u, map.size());
    EXPECT_EQ(0, map.at("b").convertTo<int>());
    EXPECT_EQ(1, map.at("a").convertTo<int>());
}

// A held map converts as it is, and null gives an empty map. A number is refused with JSObjectPtr
// as the target. A listed member the page cannot read raises a plain script_error with
// invalid_member's text.
TEST(MapConversion, HeldMapsMissingObjectsRefusalsAndErrors) {
    const FB::VariantMap held{{"k", variant(1)}};
    EXPECT_EQ(1u, variant(held).convertTo<FB::VariantMap>().count("k"));
    EXPECT_TRUE(variant(FB::variant_detail::null()).convertTo<FB::VariantMap>().empty());
    expectRefused([] { variant(1).convertTo<FB::VariantMap>(); }, "i", kJSObjectPtrName);

    const auto object = boost::make_shared<FakePageObject>();
    object->memberNames = {"missing"};
    expectPlainScriptError([&] { variant(FB::JSObjectPtr(object)).convertTo<FB::VariantMap>(); },
                           FB::invalid_member("missing").what());
}

}  // namespace
