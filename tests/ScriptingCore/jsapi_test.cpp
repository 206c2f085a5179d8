// The scriptable-object interface and base: what the wide forms pass on,
// the interface defaults, security zones, the zone guard, proxies and
// validity.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptingCore/ZoneGuard.h"
#include "scriptable_stub.h"

namespace {

using teststub::ImplObject;
using teststub::PlainObject;

// Each wide-string entry point is driven with a name holding a non-ASCII character. ImplObject
// records in lastName the narrow name that reached it, so every entry must hand on the UTF-8 form
// of the wide name.
TEST(JSAPI, WideFormsPassTheNameOnAsUtf8) {
    auto object = boost::make_shared<ImplObject>();
    FB::JSAPI& api = *object;
    const std::wstring wide = L"\u00e9cho";
    // In UTF-8 the wide name's U+00E9 is the two bytes 0xC3 0xA9. The literal is split because a
    // hex escape is greedy: written as one literal, "\xa9cho" would read the c as part of the
    // escape.
    const std::string utf8 = "\xc3\xa9" "cho";
    // Only the callMethod case uses these arguments, and it also checks that the result converts
    // to 2.
    FB::VariantList args{1, 2};

    struct Case {
        const char* label;
        std::function<void()> call;
    };
    // eventNameHook is called on the object itself, not through the interface reference; the
    // others go through the JSAPI wide overloads.
    const Case cases[] = {
        {"methodExists", [&] { api.methodExists(wide); }},
        {"methodObjectExists", [&] { api.methodObjectExists(wide); }},
        {"propertyExists", [&] { api.propertyExists(wide); }},
        {"methodObject", [&] { api.methodObject(wide); }},
        {"readProperty", [&] { api.readProperty(wide); }},
        {"writeProperty", [&] { api.writeProperty(wide, FB::variant(1)); }},
        {"deleteProperty", [&] { api.deleteProperty(wide); }},
        {"callMethod", [&] { EXPECT_EQ(2, api.callMethod(wide, args).convertTo<int>()); }},
        {"eventNameHook", [&] { object->eventNameHook(wide); }},
    };
    for (const Case& c : cases) {
        // lastName is cleared before each call so that a form which forwards nothing fails, rather
        // than passing on the name left by the previous case.
        object->lastName.clear();
        c.call();
        EXPECT_EQ(utf8, object->lastName) << c.label;
    }
    // With a plain ASCII name, the narrow and wide forms must give the same answer, and ImplObject
    // has an echo method.
    EXPECT_EQ(api.methodExists(std::string("echo")), api.methodExists(std::wstring(L"echo")));
    EXPECT_TRUE(api.methodExists(std::wstring(L"echo")));
}

// The wide listMemberNames replaces the vector's contents rather than appending, so "old" and
// "names" are gone. The three names keep the object's own order (b, then é, then a), so nothing is
// sorted. The middle one is the single character U+00E9, converted back from UTF-8.
TEST(JSAPI, WideMemberListReplacesTheVectorsContents) {
    PlainObject object;
    FB::JSAPI& api = object;
    std::vector<std::wstring> wide{L"old", L"names"};
    api.listMemberNames(wide);
    EXPECT_EQ((std::vector<std::wstring>{L"b", std::wstring(1, wchar_t(0xE9)), L"a"}), wide);

    // The pointer overload behaves the same way: the "x" already in the vector is discarded.
    std::vector<std::wstring> viaPointer{L"x"};
    api.listMemberNames(&viaPointer);
    EXPECT_EQ(wide, viaPointer);

    // The narrow pointer form yields the object's members unchanged.
    std::vector<std::string> narrow;
    api.listMemberNames(&narrow);
    EXPECT_EQ(object.members, narrow);
}

// PlainObject keeps the interface's zone defaults. entering a zone and setting the base zone are
// ignored, both zones read 0 afterwards, leaveZone does nothing, and onHostShutdown does not
// throw.
TEST(JSAPI, InterfaceDefaultsForObjectsWithoutZonesOrListeners) {
    auto object = boost::make_shared<PlainObject>();
    FB::JSAPI& api = *object;
    api.enterZone(3);
    api.setBaseZone(2);
    EXPECT_EQ(0, api.currentZone());
    EXPECT_EQ(0, api.baseZone());
    api.leaveZone();
    EXPECT_NO_THROW(api.onHostShutdown());

    EXPECT_FALSE(api.methodObjectExists(std::string("echo")));
    EXPECT_FALSE(api.methodObject(std::string("echo")));

    // none is an empty pointer. Each of the six listener and event-object calls, in narrow and
    // wide form, must throw script_error with the text "Not implemented". ADD_FAILURE records any
    // call that returns normally.
    const FB::JSObjectPtr none;
    const std::function<void()> refusals[] = {
        [&] { api.addEventListener(std::string("onload"), none); },
        [&] { api.addEventListener(std::wstring(L"onload"), none); },
        [&] { api.removeEventListener(std::string("onload"), none); },
        [&] { api.removeEventListener(std::wstring(L"onload"), none); },
        [&] { api.attachEventObject(none); },
        [&] { api.detachEventObject(none); },
    };
    for (const auto& refusal : refusals) {
        try {
            refusal();
            ADD_FAILURE() << "accepted";
        } catch (const FB::script_error& e) {
            EXPECT_STREQ("Not implemented", e.what());
        }
    }
}

// A variant built from a shared_ptr to a subclass must store it upcast as JSAPIPtr, pointing at
// the same object. shared_from_this must give back the same owner.
TEST(JSAPI, SharedPointerToASubclassIsHeldAsScriptableObject) {
    auto object = boost::make_shared<ImplObject>();
    FB::variant held(object);
    ASSERT_EQ(typeid(FB::JSAPIPtr), held.heldType());
    EXPECT_EQ(object.get(), held.heldValue<FB::JSAPIPtr>().get());
    EXPECT_EQ(object, object->shared_from_this());
}

// built is the zone passed to the constructor, with -1 meaning the default constructor; base and
// current are the expected zones after steps run.
struct ZoneCase {
    const char* label;
    int built;
    std::function<void(ImplObject&)> steps;
    int base;
    int current;
};

// Worked cases: in "nested", built 5, entering 3 and then 7 and leaving once leaves zones 5 then
// 3, so current is 3. In "base replaced under a zone", setBaseZone(2) changes only the bottom
// entry, so base becomes 2 while current stays 3.
TEST(JSAPIImpl, Zones) {
    const ZoneCase cases[] = {
        {"default object", -1, [](ImplObject&) {}, 0, 0},
        {"built in zone 5", 5, [](ImplObject&) {}, 5, 5},
        {"entered 3", 5, [](ImplObject& o) { o.enterZone(3); }, 5, 3},
        {"entered and left", 5, [](ImplObject& o) { o.enterZone(3); o.leaveZone(); }, 5, 5},
        {"nested", 5, [](ImplObject& o) { o.enterZone(3); o.enterZone(7); o.leaveZone(); }, 5, 3},
        {"base replaced", 5, [](ImplObject& o) { o.setBaseZone(2); }, 2, 2},
        {"base replaced under a zone", 5, [](ImplObject& o) { o.enterZone(3); o.setBaseZone(2); }, 2, 3},
        {"unmatched leave", 5, [](ImplObject& o) { o.leaveZone(); o.leaveZone(); }, 5, 5},
        {"leave once too often", 5,
         [](ImplObject& o) { o.enterZone(3); o.leaveZone(); o.leaveZone(); }, 5, 5},
    };
    for (const ZoneCase& c : cases) {
        // The default constructor starts both zones at 0, as the first case expects.
        auto object = c.built < 0 ? boost::make_shared<ImplObject>() : boost::make_shared<ImplObject>(c.built);
        c.steps(*object);
        EXPECT_EQ(c.base, object->baseZone()) << c.label;
        EXPECT_EQ(c.current, object->currentZone()) << c.label;
        while (object->zones().size() > 1) object->leaveZone();  // unwind what a case left entered
    }
}

// zones() lists the stack from the bottom. Three leaves with nothing entered keep the single base
// entry 4, and a later enter still pushes on the back and pops cleanly.
TEST(JSAPIImpl, UnmatchedLeaveKeepsTheBaseZoneAndLaterZonesStillWork) {
    ImplObject object(4);
    for (int i = 0; i < 3; ++i) object.leaveZone();
    EXPECT_EQ(std::deque<int>{4}, object.zones());
    object.enterZone(1);
    EXPECT_EQ((std::deque<int>{4, 1}), object.zones());
    object.leaveZone();
    EXPECT_EQ(std::deque<int>{4}, object.zones());
}

// The guard enters the zone when built and leaves it when destroyed. It accepts a raw pointer or a
// JSAPIPtr, and a null of either kind is accepted without throwing.
TEST(ZoneGuard, EntersForOneScopeEvenWhenLeftByAnException) {
    auto object = boost::make_shared<ImplObject>(5);
    {
        FB::ZoneGuard guard(object.get(), 1);
        EXPECT_EQ(1, object->currentZone());
    }
    EXPECT_EQ(5, object->currentZone());
    try {
        // The thrown exception destroys the guard during unwinding, which is what brings the
        // current zone back to 5.
        FB::ZoneGuard guard(FB::JSAPIPtr(object), 2);
        EXPECT_EQ(2, object->currentZone());
        throw std::runtime_error("leave early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(5, object->currentZone());
    EXPECT_NO_THROW(FB::ZoneGuard(static_cast<FB::JSAPI*>(nullptr), 1));
    EXPECT_NO_THROW(FB::ZoneGuard(FB::JSAPIPtr(), 1));
}

// A guard built from a JSAPIPtr holds a shared reference. After the test's own pointer is reset,
// the object lives until the guard goes out of scope.
TEST(ZoneGuard, KeepsItsObjectAliveUntilItLeaves) {
    auto object = boost::make_shared<ImplObject>();
    boost::weak_ptr<ImplObject> watch = object;
    {
        FB::ZoneGuard guard(FB::JSAPIPtr(object), 1);
        object.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

// attachProxy keeps duplicates, so proxy attached twice makes four entries. Entries are weak, read
// with lock(). detachProxy(proxy) removes both copies of proxy and also drops the expired doomed
// entry, taking the list from 4 to 1.
TEST(JSAPIImpl, Proxies) {
    auto object = boost::make_shared<ImplObject>();
    auto proxy = boost::make_shared<ImplObject>();
    auto other = boost::make_shared<ImplObject>();
    auto doomed = boost::make_shared<ImplObject>();

    object->attachProxy(proxy);
    object->attachProxy(other);
    object->attachProxy(proxy);
    object->attachProxy(doomed);
    EXPECT_EQ(4u, object->proxyList().size());

    doomed.reset();
    object->detachProxy(proxy);
    const auto left = object->proxyList();
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(other, left[0].lock());

    object->detachProxy(proxy);  // no longer attached: nothing changes
    EXPECT_EQ(1u, object->proxyList().size());
}

// markInvalid turns validNow false, and a second call keeps it false; no call shown here turns it
// back.
TEST(JSAPIImpl, InvalidationIsFinal) {
    ImplObject object;
    EXPECT_TRUE(object.validNow());
    object.markInvalid();
    EXPECT_FALSE(object.validNow());
    object.markInvalid();
    EXPECT_FALSE(object.validNow());
}

}  // namespace
