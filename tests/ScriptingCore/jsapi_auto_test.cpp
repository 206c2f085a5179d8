// Registered members: what each kind of member answers to reads, writes,
// calls and queries by zone, with open and closed attributes; the built-in
// members, index access, deletion, method objects and invalidation.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ScriptingCore/JSAPIAuto.h"
#include "ScriptingCore/ZoneGuard.h"
#include "script_outcome.h"

namespace {

using FB::variant;
using FB::VariantList;
using testsupport::outcome;

// typeid names differ between compilers, so the expected conversion-error text for a string
// written to "count" is built from this value.
const std::string stringType = typeid(std::string).name();

// Members of every kind, some registered in zone 1 (hidden from zone 0).
class Members : public FB::JSAPIAuto {
public:
    // Everything defined before the guard on the last lines goes into zone 0. The guard lasts to
    // the end of the constructor, so echo, secret and hiddenAttr are in zone 1.
    explicit Members(bool open = true) : FB::JSAPIAuto("members object") {
        openAttributes = open;
        defineMethod("ping", FB::make_method(this, &Members::ping));
        defineProperty("count", FB::PropertyAccessors{[this] { return variant(count); },
                                                      [this](const variant& v) { count = v.convertTo<int>(); }});
        // The last argument true makes "ro" read-only: writes and removal raise "Cannot set/remove
        // read-only property".
        defineAttribute("ro", variant("fixed"), true);
        defineAttribute("plain", variant("p"), false);
        FB::ZoneGuard zone1(this, 1);
        defineMethod("echo", FB::make_method(this, &Members::echo));
        defineProperty("secret", FB::PropertyAccessors{[] { return variant("secret value"); },
                                                       [](const variant&) {}});
        defineAttribute("hiddenAttr", variant("h"), false);
    }

    int count = 0;
    std::string ping() { return "pong"; }
    variant echo(const variant& value) { return value; }

    using FB::JSAPIAuto::isVisible;
    bool flagOpenAttributes() const { return openAttributes; }
};

enum Op { Read, Write, Call, Has };

struct Case {
    const char* name;
    int zone;
    Op op;
    // A nothing value means a call with an empty argument list, not a call with one empty
    // argument.
    variant arg;  // the value written, or the one call argument (nothing: no arguments)
    std::string expected;
};

// A write answers with what a read in the same zone gives afterwards; "Has"
// with which of property and method the object reports.
std::string run(FB::JSAPIAuto& object, const Case& c) {
    // The guard puts the object in c.zone only for this one operation.
    FB::ZoneGuard zone(&object, c.zone);
    switch (c.op) {
        case Read:
            return outcome([&] { return object.readProperty(c.name); });
        case Write:
            return outcome([&] {
                // The write is followed by a read in the same zone, so a write row's expected text
                // is the read-back value. For example, writing 5 to "ping" still reads "function
                // ping()".
                object.writeProperty(c.name, c.arg);
                return object.readProperty(c.name);
            });
        case Call:
            return outcome([&] {
                return object.callMethod(c.name, c.arg.holdsNothing() ? VariantList() : VariantList{c.arg});
            });
        case Has:
            // For "ping" this gives "property method", for "count" "property", and for "width"
            // "-".
            return std::string(object.propertyExists(std::string(c.name)) ? "property" : "-") +
                   (object.methodExists(std::string(c.name)) ? " method" : "");
    }
    // This is reached only for an Op value outside the four handled cases.
    return "";
}

// This is the error text expected whenever a name cannot be reached from the caller's zone or does
// not exist.
std::string missing(const std::string& name) {
    return "invalid_member: The specified member does not exist: " + name;
}

TEST(JSAPIAuto, MemberTableWithOpenAttributes) {
    // Open attributes let an unknown name be read as undefined, written as a new attribute and
    // reported as a property. The reserved "width" is the exception and reports "-". Zone-1
    // members stay out of reach from zone 0: "echo" reads undefined and its call is missing.
    // Writing "7" to count converts it to 7, while "x" fails conversion.
    const Case cases[] = {
        {"ping", 0, Read, {}, "function ping()"},
        {"ping", 0, Call, {}, "pong"},
        {"ping", 0, Call, 1, "pong"},
        {"ping", 0, Has, {}, "property method"},
        {"ping", 0, Write, 5, "function ping()"},
        {"echo", 0, Read, {}, "undefined"},
        {"echo", 0, Call, 3, missing("echo")},
        {"echo", 0, Has, {}, "property"},
        {"echo", 1, Read, {}, "function echo()"},
        {"echo", 1, Call, 3, "3"},
        {"echo", 1, Has, {}, "property method"},
        // An attribute written over a hidden method's name leaves it hidden.
        {"echo", 0, Write, 5, "undefined"},
        {"count", 0, Read, {}, "0"},
        {"count", 0, Write, "7", "7"},
        {"count", 0, Write, "x", "invalid_arguments: Could not convert from " + stringType + " to i"},
        {"count", 0, Call, {}, missing("count")},
        {"count", 0, Has, {}, "property"},
        {"secret", 0, Read, {}, "undefined"},
        {"secret", 0, Write, 1, missing("secret")},
        {"secret", 1, Read, {}, "secret value"},
        {"ro", 0, Read, {}, "fixed"},
        {"ro", 0, Write, 1, "script_error: Cannot set read-only property ro"},
        {"plain", 0, Write, 2, "2"},
        {"plain", 0, Call, {}, missing("plain")},
        {"hiddenAttr", 0, Read, {}, "undefined"},
        {"hiddenAttr", 1, Read, {}, "h"},
        {"value", 0, Read, {}, "members object"},
        {"value", 0, Write, "x", "members object"},
        {"valid", 0, Read, {}, "true"},
        {"toString", 0, Call, 1, "members object"},
        {"getAttribute", 0, Call, "ro", "fixed"},
        {"getAttribute", 0, Call, "nope", "undefined"},
        {"setAttribute", 0, Call, "ro", "script_error: Cannot set read-only property ro"},
        {"setAttribute", 0, Call, {}, "invalid_arguments: Error: Argument 1is not optional."},
        {"nope", 0, Read, {}, "undefined"},
        {"nope", 0, Write, 5, "5"},
        {"nope", 0, Call, {}, missing("nope")},
        {"nope", 0, Has, {}, "property"},
        {"width", 0, Read, {}, "undefined"},
        {"width", 0, Has, {}, "-"},
    };
    // A fresh object per case stops one row's writes from leaking into the next.
    for (const Case& c : cases) {
        auto object = boost::make_shared<Members>();
        EXPECT_EQ(c.expected, run(*object, c)) << c.name << " zone " << c.zone << " op " << c.op;
    }
}

// With attributes closed, unknown names and zone-1 members are missing from zone 0 for reads and
// writes alike. Existing attributes keep working.
TEST(JSAPIAuto, MemberTableWithClosedAttributes) {
    const Case cases[] = {
        {"nope", 0, Read, {}, missing("nope")},
        {"nope", 0, Write, 5, missing("nope")},
        {"nope", 0, Has, {}, "-"},
        {"echo", 0, Read, {}, missing("echo")},
        {"echo", 0, Write, 5, missing("echo")},
        {"secret", 0, Read, {}, missing("secret")},
        {"plain", 0, Write, 2, "2"},
        {"plain", 0, Has, {}, "property"},
        {"hiddenAttr", 0, Has, {}, "property"},  // attributes answer whatever their zone
        {"ro", 0, Write, 1, "script_error: Cannot set read-only property ro"},
        {"ping", 0, Read, {}, "function ping()"},
    };
    for (const Case& c : cases) {
        auto object = boost::make_shared<Members>(false);
        // This checks that the constructor's false really reached the openAttributes flag.
        ASSERT_FALSE(object->flagOpenAttributes());
        EXPECT_EQ(c.expected, run(*object, c)) << c.name << " zone " << c.zone << " op " << c.op;
    }
}

TEST(JSAPIAuto, FreshObjectHasTheBuiltinMembersOnly) {
    auto object = boost::make_shared<FB::JSAPIAuto>(3, "d");
    const std::vector<std::string> builtins{"getAttribute", "setAttribute", "toString", "valid", "value"};
    // The vector starts with "stale" to show that listMemberNames replaces its contents: the
    // result is exactly the five built-ins.
    std::vector<std::string> names{"stale"};
    object->listMemberNames(names);
    EXPECT_EQ(builtins, names);
    // Built-in members are in zone 0, so a caller in zone 0 sees them too.
    FB::ZoneGuard zone0(object.get(), 0);
    object->listMemberNames(names);
    EXPECT_EQ(builtins, names);
    EXPECT_EQ(5u, object->memberCount());
    // None of these names is reported as a property, even though an unknown name can be written as
    // an attribute, as "made" shows below.
    for (const char* reserved : {"offsetWidth", "offsetHeight", "width", "height", "attributes", "nodeType",
                                 "namespaceURI", "localName", "wrappedJSObject", "prototype", "style", "id",
                                 "constructor"}) {
        EXPECT_FALSE(object->propertyExists(std::string(reserved))) << reserved;
    }
    object->writeProperty("made", variant(5));
    object->listMemberNames(names);
    // A name written by script is listed once and reads back through getAttribute.
    EXPECT_EQ(1, std::count(names.begin(), names.end(), "made"));
    EXPECT_EQ(5, object->getAttribute("made").convertTo<int>());
}

TEST(JSAPIAuto, AttributeOverAMethodOrPropertyKeepsItsZone) {
    auto object = boost::make_shared<Members>();
    // setAttribute from zone 0 may use a zone-1 method's name, but the method stays hidden from
    // zone 0.
    object->setAttribute("echo", variant(1));     // hidden method, zone 1
    // A script write cannot reach the hidden property, although setAttribute on the hidden
    // method's name succeeded.
    EXPECT_THROW(object->writeProperty("secret", variant(1)), FB::invalid_member);  // hidden property
    object->defineAttribute("ping", variant(2), false);
    EXPECT_FALSE(object->methodExists(std::string("echo")));
    {
        FB::ZoneGuard zone1(object.get(), 1);
        // Set from zone 1, the attribute over "secret" takes that zone, so zone 0 neither sees nor
        // reads it.
        object->setAttribute("secret", variant(3));
    }
    EXPECT_FALSE(object->isVisible("secret"));
    EXPECT_EQ("undefined", outcome([&] { return object->readProperty("secret"); }));

    // Dropping the attribute leaves the method's and property's zone in place.
    object->undefineAttribute("echo");
    object->undefineAttribute("secret");
    object->undefineAttribute("ping");
    EXPECT_TRUE(object->methodExists(std::string("ping")));
    FB::ZoneGuard zone1(object.get(), 1);
    EXPECT_EQ("4", outcome([&] { return object->callMethod("echo", {4}); }));
    EXPECT_EQ("secret value", outcome([&] { return object->readProperty("secret"); }));

    // Once no kind holds the name, it is no member any more.
    object->undefineMethod("echo");
    EXPECT_FALSE(object->isVisible("echo"));
}

TEST(JSAPIAuto, ReadOnlyAttributesStay) {
    auto object = boost::make_shared<Members>();
    // The read-only attribute "4" is what index 4 reads and writes.
    object->defineAttribute("4", variant("four"), true);
    // Of these, only setAttribute, undefineAttribute and writeIndex raise the read-only error.
    // deleteIndex reports the name as missing, and deleteProperty on "ro" throws nothing.
    const std::pair<const char*, std::function<void()>> attempts[] = {
        {"script_error: Cannot set read-only property ro", [&] { object->setAttribute("ro", 1); }},
        {"script_error: Cannot remove read-only property ro", [&] { object->undefineAttribute("ro"); }},
        {"script_error: Cannot set read-only property 4", [&] { object->writeIndex(4, 1); }},
        {"invalid_member: The specified member does not exist: 4", [&] { object->deleteIndex(4); }},
        {"nothing", [&] { object->deleteProperty("ro"); }},
    };
    for (const auto& attempt : attempts) {
        // Each attempt returns an empty variant, so an attempt that throws nothing shows as
        // "nothing".
        EXPECT_EQ(attempt.first, outcome([&] { attempt.second(); return variant(); }));
    }
    // None of the attempts changed or removed either attribute.
    EXPECT_EQ("fixed", outcome([&] { return object->readProperty("ro"); }));
    EXPECT_EQ("four", outcome([&] { return object->readIndex(4); }));
}

TEST(JSAPIAuto, IndexAccessUsesTheDecimalName) {
    auto open = boost::make_shared<Members>();
    // Index -3 maps to the attribute named "-3".
    open->setAttribute("-3", variant("minus three"));
    EXPECT_EQ("minus three", outcome([&] { return open->readIndex(-3); }));
    EXPECT_EQ("undefined", outcome([&] { return open->readIndex(7); }));
    // On an open object every index exists, and one never written reads as undefined.
    EXPECT_TRUE(open->indexExists(7));
    open->writeIndex(2, variant("two"));
    EXPECT_EQ("two", outcome([&] { return open->getAttribute("2"); }));
    open->deleteIndex(2);
    // deleteIndex removes attribute "2", so a second delete finds nothing.
    EXPECT_EQ(missing("2"), outcome([&] { open->deleteIndex(2); return variant(); }));

    auto closed = boost::make_shared<Members>(false);
    EXPECT_FALSE(closed->indexExists(7));
    EXPECT_EQ(missing("7"), outcome([&] { return closed->readIndex(7); }));
    EXPECT_EQ(missing("7"), outcome([&] { closed->writeIndex(7, 1); return variant(); }));
    // On a closed object an index works only once an attribute with its decimal name exists. Even
    // then deleteIndex reports it missing.
    closed->setAttribute("7", variant(0));
    EXPECT_TRUE(closed->indexExists(7));
    closed->writeIndex(7, variant(8));
    EXPECT_EQ("8", outcome([&] { return closed->readIndex(7); }));
    EXPECT_EQ(missing("7"), outcome([&] { closed->deleteIndex(7); return variant(); }));
}

class DeletingMembers : public Members {
public:
    // This flag lets a script delete remove a property ("count") as well as an attribute.
    DeletingMembers() { scriptDeletesProperties = true; }
};

TEST(JSAPIAuto, DeleteProperty) {
    auto object = boost::make_shared<Members>();
    // Without the flag, deleting a property leaves it in place. An attribute ("plain") is removed,
    // and a hidden or unknown name is reported missing.
    object->deleteProperty("value");  // a property: kept with the defaults
    object->deleteProperty("count");
    object->deleteProperty("plain");
    EXPECT_EQ("members object", outcome([&] { return object->readProperty("value"); }));
    EXPECT_TRUE(object->isVisible("count"));
    EXPECT_FALSE(object->isVisible("plain"));
    EXPECT_EQ(missing("secret"), outcome([&] { object->deleteProperty("secret"); return variant(); }));
    EXPECT_EQ(missing("gone"), outcome([&] { object->deleteProperty("gone"); return variant(); }));

    auto deleting = boost::make_shared<DeletingMembers>();
    deleting->deleteProperty("count");
    EXPECT_FALSE(deleting->isVisible("count"));
    // Once deleted, "count" is gone and reads as undefined, since attributes are open.
    EXPECT_EQ("undefined", outcome([&] { return deleting->readProperty("count"); }));
}

TEST(JSAPIAuto, MethodObjectsOnePerNameAndZone) {
    auto object = boost::make_shared<Members>();
    const FB::JSAPIPtr first = object->methodObject(std::string("toString"));
    // Repeated requests in one zone return the same object, and reading a method name as a
    // property gives that object.
    EXPECT_EQ(first, object->methodObject(std::string("toString")));
    EXPECT_EQ(first, object->readProperty("toString").convertTo<FB::JSAPIPtr>());
    FB::JSAPIPtr inZone1;
    {
        FB::ZoneGuard zone1(object.get(), 1);
        inZone1 = object->methodObject(std::string("toString"));
        EXPECT_EQ("function echo()", outcome([&] { return object->readProperty("echo"); }));
    }
    // Each zone gets its own method object for the same name.
    EXPECT_NE(first, inZone1);
    EXPECT_EQ(missing("echo"), outcome([&] { return variant(object->methodObject(std::string("echo"))); }));
    // A hidden method and a property both have no method object from zone 0.
    EXPECT_EQ(missing("count"), outcome([&] { return variant(object->methodObject(std::string("count"))); }));

    Members unshared;
    // An object not owned by a shared_ptr cannot make method objects: methodObject throws
    // bad_weak_ptr, and a read of a method name passes that up.
    EXPECT_THROW(unshared.methodObject(std::string("ping")), boost::bad_weak_ptr);
    EXPECT_EQ("other: tr1::bad_weak_ptr", outcome([&] { return unshared.readProperty("ping"); }));
}

class NoMethodObjects : public Members {
public:
    // With method objects off, reading a method name falls back to an attribute of that name, or
    // undefined.
    NoMethodObjects() { methodObjects = false; }
};

TEST(JSAPIAuto, WithoutMethodObjectsAMethodNameReadsItsAttribute) {
    auto object = boost::make_shared<NoMethodObjects>();
    EXPECT_FALSE(object->methodObjectExists(std::string("ping")));
    EXPECT_EQ("undefined", outcome([&] { return object->readProperty("ping"); }));
    object->setAttribute("ping", variant("attr"));
    EXPECT_EQ("attr", outcome([&] { return object->readProperty("ping"); }));
    // Calling by name still reaches the method, whatever the attribute holds.
    EXPECT_EQ("pong", outcome([&] { return object->callMethod("ping", {}); }));
}

TEST(JSAPIAuto, InvalidatedObject) {
    auto object = boost::make_shared<Members>();
    object->markInvalid();
    const std::string invalid = "object_invalidated: This object is no longer valid";
    // After markInvalid every existence query answers false and every operation below throws
    // object_invalidated.
    EXPECT_FALSE(object->methodExists(std::string("ping")));
    EXPECT_FALSE(object->propertyExists(std::string("ping")));
    EXPECT_FALSE(object->indexExists(0));
    const std::function<variant()> refused[] = {
        [&] { return object->callMethod("ping", {}); },
        [&] { return object->readProperty("count"); },
        [&] { object->writeProperty("count", 1); return variant(); },
        [&] { return object->readIndex(0); },
        [&] { object->writeIndex(0, 1); return variant(); },
        [&] { object->deleteProperty("plain"); return variant(); },
        [&] { object->deleteIndex(0); return variant(); },
        [&] { return variant(object->methodObject(std::string("ping"))); },
        [&] { return object->constructObject({}); },
    };
    for (const auto& operation : refused) EXPECT_EQ(invalid, outcome(operation));
    std::vector<std::string> names;
    object->listMemberNames(names);
    // Listing still works: the five built-ins plus ping, count, ro and plain, the zone-0 members,
    // make 9.
    EXPECT_EQ(9u, names.size());
}

TEST(JSAPIAuto, ConstructionIsRefused) {
    auto object = boost::make_shared<Members>();
    // Construction is refused with the "constructor" name reported missing.
    EXPECT_EQ(missing("constructor"), outcome([&] { return object->constructObject({}); }));
}

// A method may drop itself (or its property) while it runs.
class SelfRemoving : public FB::JSAPIAuto {
public:
    SelfRemoving() : FB::JSAPIAuto("self") {
        defineMethod("once", FB::make_method(this, &SelfRemoving::once));
        // Both accessors remove their own property while they run.
        defineProperty("vanish", FB::PropertyAccessors{[this] { undefineProperty("vanish"); return variant(1); },
                                                       [this](const variant&) { undefineProperty("vanish"); }});
    }
    std::string once() {
        // The method removes its own registration mid-call and leaves "other" registered with an
        // empty MethodCall.
        undefineMethod("once");
        defineMethod("other", FB::MethodCall());
        return std::string(64, 'x');  // outlives nothing if the callable is gone
    }
};

TEST(JSAPIAuto, MembersThatRemoveThemselvesWhileRunning) {
    auto object = boost::make_shared<SelfRemoving>();
    // The full 64-character result comes back even though the method removed itself during the
    // call.
    EXPECT_EQ(std::string(64, 'x'), outcome([&] { return object->callMethod("once", {}); }));
    EXPECT_EQ(missing("once"), outcome([&] { return object->callMethod("once", {}); }));
    object->writeProperty("vanish", variant(1));
    // The write ran the setter, which removed "vanish", so the read falls back to an undefined
    // attribute.
    EXPECT_EQ("undefined", outcome([&] { return object->readProperty("vanish"); }));
    // Calling the empty MethodCall throws bad_function_call.
    EXPECT_THROW(object->callMethod("other", {}), boost::bad_function_call);
}

}  // namespace
