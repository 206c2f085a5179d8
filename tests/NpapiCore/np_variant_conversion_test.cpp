// Values crossing between the framework and the page: FB::variant to
// NPVariant and back, as the fake browser sees them.
#include "NpapiCore/NPVariantConverters.h"
#include "NpapiCore/npapi_fixture.h"

#include <cstring>
#include <limits>
#include <new>

using fakenp::Value;
using namespace npapitest;

namespace {

// The helpers convert through the host's toNPVariant and look at the result through the fake
// browser.
class NPVariantConversionTest : public NpapiTest {
protected:
    // value as the page receives it; the variant is then released.
    std::string handedOver(const FB::variant& value) {
        NPVariant raw;
        // Starts as Void so that a conversion which writes nothing is described, and released, as
        // undefined.
        raw.type = NPVariantType_Void;
        host->toNPVariant(&raw, value);
        // Described before release, because releasing frees the string blocks the description
        // reads.
        const std::string seen = browser.fromRaw(&raw).describe();
        browser.releaseRaw(&raw);
        return seen;
    }

    // An object value handed over; the caller releases it.
    void* handedOverObject(const FB::variant& value) {
        NPVariant raw;
        raw.type = NPVariantType_Void;
        host->toNPVariant(&raw, value);
        EXPECT_EQ(raw.type, NPVariantType_Object);
        return raw.type == NPVariantType_Object ? raw.value.objectValue : nullptr;
    }
};

TEST_F(NPVariantConversionTest, ScalarsReachThePageInTheirNPVariantForm) {
    // unsigned short 65535 still fits an int32, so it stays a number, unlike 7u, which turns into
    // text.
    const struct {
        FB::variant value;
        std::string page;
    } cases[] = {
        {FB::variant(true), "bool true"},
        {FB::variant('A', true), "int32 65"},
        {FB::variant(static_cast<unsigned char>(200), true), "int32 200"},
        {FB::variant(static_cast<short>(-5), true), "int32 -5"},
        {FB::variant(static_cast<unsigned short>(65535), true), "int32 65535"},
        {FB::variant(7), "int32 7"},
        // Unsigned and 64-bit integers reach the page as decimal text.
        {FB::variant(7u, true), "string \"7\""},
        {FB::variant(1L << 40, true), "string \"1099511627776\""},
        {FB::variant(18446744073709551615UL, true), "string \"18446744073709551615\""},
        {FB::variant(1.5f), "double 1.5"},
        {FB::variant(2.25), "double 2.25"},
        {FB::variant(std::string("text")), "string \"text\""},
        {FB::variant(std::wstring(L"\u00e9\u20ac")), "string \"\xc3\xa9\xe2\x82\xac\""},
        {FB::variant(FB::variant_detail::empty()), "undefined"},
        {FB::variant(FB::variant_detail::null()), "null"},
    };
    // Each case's expected text labels its failure.
    for (const auto& c : cases) EXPECT_EQ(handedOver(c.value), c.page) << c.page;
}

// Strings are browser blocks with a zero byte just past UTF8Length. "é" takes 2 bytes, and even an
// empty string gets a one-byte block.
TEST_F(NPVariantConversionTest, TextsAreBrowserBlocksWithTheirZeroAndByteLengths) {
    NPVariant raw;
    raw.type = NPVariantType_Void;
    host->toNPVariant(&raw, FB::variant(std::wstring(L"\u00e9")));
    ASSERT_EQ(raw.type, NPVariantType_String);
    EXPECT_EQ(raw.value.stringValue.UTF8Length, 2u);  // bytes, not characters
    EXPECT_EQ(raw.value.stringValue.UTF8Characters[2], '\0');
    host->npnReleaseVariantValue(&raw);

    host->toNPVariant(&raw, FB::variant(std::string()));
    ASSERT_EQ(raw.type, NPVariantType_String);
    EXPECT_EQ(raw.value.stringValue.UTF8Length, 0u);
    EXPECT_EQ(raw.value.stringValue.UTF8Characters[0], '\0');
    // The first block was released above, so the one outstanding block is the empty string's zero
    // byte.
    EXPECT_EQ(browser.outstandingBlocks(), 1u);
    host->npnReleaseVariantValue(&raw);
}

// `raw` is preset to int32 42 to catch any write. An empty variant and a type with no converter
// are skipped quietly, and the throwing case writes nothing either.
TEST_F(NPVariantConversionTest, WhatCannotBeConvertedLeavesTheDestinationAlone) {
    NPVariant raw;
    raw.type = NPVariantType_Int32;
    raw.value.intValue = 42;
    host->toNPVariant(&raw, FB::variant());  // holds nothing
    host->toNPVariant(&raw, FB::variant(std::vector<int>{1}, true));  // no converter
    EXPECT_THROW(host->toNPVariant(&raw, FB::variant(5LL, true)), FB::bad_variant_cast);
    EXPECT_EQ(raw.type, NPVariantType_Int32);
    EXPECT_EQ(raw.value.intValue, 42);
}

// When the first browser allocation fails, the conversion throws bad_variant_cast and `raw` stays
// Void.
TEST_F(NPVariantConversionTest, AFailedBrowserAllocationIsAConversionFailureNotAWriteThroughNull) {
    NPVariant raw;
    raw.type = NPVariantType_Void;
    browser.failAllocations(1);
    EXPECT_THROW(host->toNPVariant(&raw, FB::variant(std::string("text"))), FB::bad_variant_cast);
    EXPECT_EQ(raw.type, NPVariantType_Void);
}

// The block size is the length plus one for the zero byte. It throws once that would pass the
// uint32 maximum: the maximum minus 1 gives the maximum, 0 gives 1, and both the maximum and 2^40
// throw.
TEST_F(NPVariantConversionTest, ATextTooLongForAnNPStringIsRefusedBeforeAnyAllocation) {
    const std::size_t longest = std::numeric_limits<uint32_t>::max() - 1;  // its zero still fits
    EXPECT_EQ(FB::Npapi::npStringBlockSize(longest), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(FB::Npapi::npStringBlockSize(0), 1u);
    EXPECT_THROW(FB::Npapi::npStringBlockSize(longest + 1), FB::bad_variant_cast);
    EXPECT_THROW(FB::Npapi::npStringBlockSize(std::size_t(1) << 40), FB::bad_variant_cast);
}

// A nested list becomes a nested array. Each made object carries only the receiver's reference,
// and a map becomes an object with one property per key.
TEST_F(NPVariantConversionTest, ListsAndMapsBecomeNewPageArraysAndObjectsToAnyDepth) {
    void* array = handedOverObject(FB::variant(FB::VariantList{FB::variant(1), FB::variant("a"),
                                                               FB::variant(FB::VariantList{FB::variant(2)})}));
    const std::vector<Value> elements = browser.arrayElements(array);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].describe(), "int32 1");
    EXPECT_EQ(elements[1].describe(), "string \"a\"");
    ASSERT_TRUE(elements[2].isObject());
    EXPECT_EQ(browser.arrayElements(elements[2].obj).size(), 1u);
    EXPECT_EQ(browser.refCount(array), 1u);  // the receiver's reference only
    browser.release(array);

    void* object = handedOverObject(FB::variant(FB::VariantMap{{"b", FB::variant("x")}, {"a", FB::variant(1)}}));
    EXPECT_EQ(browser.property(object, "a").describe(), "int32 1");
    EXPECT_EQ(browser.property(object, "b").describe(), "string \"x\"");
    browser.release(object);

    void* empty = handedOverObject(FB::variant(FB::VariantList()));
    EXPECT_TRUE(browser.arrayElements(empty).empty());
    browser.release(empty);
}

// Restarts the host with no page window; converting a list then throws runtime_error and leaves
// `raw` Void.
TEST_F(NPVariantConversionTest, ListsNeedThePageWindow) {
    browser.giveWindow = false;
    restartHost();
    NPVariant raw;
    raw.type = NPVariantType_Void;
    EXPECT_THROW(host->toNPVariant(&raw, FB::variant(FB::VariantList())), std::runtime_error);
    EXPECT_EQ(raw.type, NPVariantType_Void);
}

// Reading a page object takes a reference, making 2. Handing it back yields the same pointer with
// one more reference, making 3.
TEST_F(NPVariantConversionTest, PageObjectsGoBackAsTheirOwnNPObject) {
    void* function = browser.makeFunction("f");
    const FB::variant page = host->fromNPVariant([&] {
        NPVariant v;
        v.type = NPVariantType_Object;
        v.value.objectValue = npObject(function);
        return v;
    }());
    EXPECT_EQ(browser.refCount(function), 2u);  // the browser's and the page object's
    void* back = handedOverObject(page);
    EXPECT_EQ(back, function);
    EXPECT_EQ(browser.refCount(function), 3u);
    // Gives back the reference handedOverObject returned.
    browser.release(back);
}

// The same scriptable object twice gives the same NPObject with two references. Once both are
// released it is dead, and the next conversion makes a new, working object.
TEST_F(NPVariantConversionTest, TheSameScriptableObjectIsOneNPObjectUntilTheBrowserLetsItGo) {
    const boost::shared_ptr<PluginScriptable> api = boost::make_shared<PluginScriptable>();
    void* first = handedOverObject(FB::variant(FB::JSAPIPtr(api)));
    void* second = handedOverObject(FB::variant(FB::JSAPIPtr(api)));
    EXPECT_EQ(first, second);
    EXPECT_EQ(browser.refCount(first), 2u);
    browser.release(first);
    browser.release(second);
    EXPECT_FALSE(browser.alive(first));

    void* third = handedOverObject(FB::variant(FB::JSAPIPtr(api)));
    ASSERT_TRUE(browser.alive(third));
    Value version;
    EXPECT_TRUE(browser.scriptCall(third, "getVersion", {}, version));
    EXPECT_EQ(version.describe(), "string \"2.2.42.5\"");
    browser.release(third);
    // Two objects for the scriptable object, and the method object the page
    // read "getVersion" as.
    EXPECT_EQ(browser.pluginObjectsMade(), 3u);
}

// A scriptable object made where an earlier one lived: the cache, keyed by
// address, must not hand out the earlier one's NPObject.
TEST_F(NPVariantConversionTest, AScriptableObjectAtADeadOnesAddressGetsItsOwnNPObject) {
    // Static storage puts both scriptable objects at one address. The deleter only runs the
    // destructor, because the storage must not be freed.
    alignas(PluginScriptable) static unsigned char place[sizeof(PluginScriptable)];
    const auto destroyOnly = [](PluginScriptable* p) { p->~PluginScriptable(); };

    boost::shared_ptr<PluginScriptable> earlier(new (place) PluginScriptable, destroyOnly);
    earlier->counter = 1;
    // Without auto-release the NPObject does not keep its scriptable object.
    void* stale = handedOverObject(FB::variant(FB::JSAPIWeakPtr(earlier), true));
    // `earlier` is destroyed while its NPObject `stale` is still held.
    earlier.reset();

    boost::shared_ptr<PluginScriptable> later(new (place) PluginScriptable, destroyOnly);
    later->counter = 2;
    void* fresh = handedOverObject(FB::variant(FB::JSAPIWeakPtr(later), true));
    // `fresh` must be a new NPObject reading `later`'s counter, 2, while `stale` refuses the read.
    EXPECT_NE(fresh, stale);
    Value count;
    EXPECT_TRUE(browser.scriptGet(fresh, "count", count));
    EXPECT_EQ(count.describe(), "int32 2");
    EXPECT_FALSE(browser.scriptGet(stale, "count", count));

    browser.release(stale);
    browser.release(fresh);
    // `later` is destroyed only after both NPObjects are released.
    later.reset();
}

// Each NPVariant type maps to its own variant type: Int32 to int, and Double stays double even
// when whole. Null holds null and Void holds nothing.
TEST_F(NPVariantConversionTest, NPVariantsBecomeVariantsOfTheirOwnType) {
    NPVariant v;
    v.type = NPVariantType_Int32;
    v.value.intValue = 3;
    EXPECT_EQ(host->fromNPVariant(v).heldType(), typeid(int));
    v.type = NPVariantType_Double;
    v.value.doubleValue = 3.0;
    EXPECT_EQ(host->fromNPVariant(v).heldValue<double>(), 3.0);  // a whole number stays a double
    v.type = NPVariantType_Bool;
    v.value.boolValue = true;
    EXPECT_TRUE(host->fromNPVariant(v).heldValue<bool>());
    v.type = NPVariantType_Null;
    EXPECT_TRUE(host->fromNPVariant(v).holdsNull());
    v.type = NPVariantType_Void;
    EXPECT_TRUE(host->fromNPVariant(v).holdsNothing());
    const int32_t unknown = 17;
    // Writes a type value outside the named ones; such a value converts to an empty variant.
    std::memcpy(&v.type, &unknown, sizeof(unknown));
    EXPECT_TRUE(host->fromNPVariant(v).holdsNothing());

    const char bytes[] = {'a', '\0', 'b'};
    v.type = NPVariantType_String;
    v.value.stringValue.UTF8Characters = bytes;
    v.value.stringValue.UTF8Length = 3;
    // The length comes from UTF8Length, so the embedded zero and the 'b' after it are kept.
    EXPECT_EQ(host->fromNPVariant(v).heldValue<std::string>(), std::string(bytes, 3));
}

TEST_F(NPVariantConversionTest, ThePluginsOwnNPObjectComesBackAsAPageObjectOverItsScriptableObject) {
    const boost::shared_ptr<PluginScriptable> api = boost::make_shared<PluginScriptable>();
    NPVariant raw;
    raw.type = NPVariantType_Void;
    // The plug-in's scriptable object is wrapped as an NPObject, which fromNPVariant then turns
    // back into a page object over the same api.
    host->toNPVariant(&raw, FB::variant(FB::JSAPIPtr(api)));
    {
        // Scoped so that the page object is gone before `raw` is released.
        const FB::JSObjectPtr page = host->fromNPVariant(raw).heldValue<FB::JSObjectPtr>();
        EXPECT_EQ(page->innerApi(), api);
        EXPECT_EQ(page->callMethod("getVersion", {}).convertTo<std::string>(), "2.2.42.5");
    }
    host->npnReleaseVariantValue(&raw);
}

}  // namespace
