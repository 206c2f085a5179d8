// Bound script functions: how a method object shapes its arguments for the
// owner's method ("call", "apply", a plain call), the zone it runs in, what it
// answers as an object, and what it does once its owner or method is gone.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "ScriptingCore/JSFunction.h"
#include "ScriptingCore/ZoneGuard.h"
#include "ScriptingCore/fake_page_object.h"
#include "script_outcome.h"

namespace {

using FB::variant;
using FB::VariantList;
using testsupport::outcome;

// "record" notes the arguments it got and the zone it ran in.
class Owner : public FB::JSAPIAuto {
public:
    // Defining "record" inside the guard registers it in methodZone. With methodZone 1,
    // RunsInTheZoneItWasMadeIn shows that the owner's own zone-0 call then reports "record" as
    // missing.
    explicit Owner(int methodZone = 0) : FB::JSAPIAuto("owner") {
        FB::ZoneGuard zone(this, methodZone);
        defineMethod("record", [this](const VariantList& args) {
            // With zone 1 and arguments {2}, seen becomes "zone 1: 2". With no arguments it stays
            // "zone 0:", with no trailing space, which is the form the tables compare against.
            std::string seen = "zone " + std::to_string(currentZone()) + ":";
            for (const variant& arg : args) seen += " " + testsupport::show(arg);
            calls.push_back(seen);
            // The call is pushed before the throw, so a failing call is still recorded with its
            // zone and arguments.
            if (!args.empty() && testsupport::show(args[0]) == "fail") throw FB::script_error("failed");
            // The answer is the argument count, so callMethod("", {2}) reads back as "1".
            return variant(static_cast<int>(args.size()));
        });
    }
    std::vector<std::string> calls;
};

// dynamic_pointer_cast gives null if methodObject answers with something other than a JSFunction,
// and the tests dereference the result without checking.
boost::shared_ptr<FB::JSFunction> functionOf(const boost::shared_ptr<Owner>& owner, const std::string& name) {
    return boost::dynamic_pointer_cast<FB::JSFunction>(owner->methodObject(name));
}

TEST(JSFunction, ArgumentShaping) {
    auto array = boost::make_shared<testsupport::FakePageObject>();
    array->properties["length"] = 1;
    array->elements = {7};
    const variant self = "this";

    struct Case {
        const char* name;
        VariantList args;
        std::string seen;  // the owner's call, or the error
    };
    // "call" drops its first argument as the this value, so {self, 7, 8} reaches the owner as 7 8.
    // "apply" spreads its second argument, either a VariantList or a page object with length 1 and
    // elements {7}, and ignores anything after it. A missing list means no arguments, and 5 cannot
    // be spread.
    const Case cases[] = {
        {"", {7}, "zone 0: 7"},
        {"", {}, "zone 0:"},
        {"call", {self, 7, 8}, "zone 0: 7 8"},
        {"call", {self}, "zone 0:"},
        {"call", {}, "zone 0:"},
        {"apply", {self, array}, "zone 0: 7"},
        {"apply", {self, VariantList{1, "b"}, "ignored"}, "zone 0: 1 b"},
        {"apply", {self}, "zone 0:"},
        {"apply", {}, "zone 0:"},
        {"apply", {self, 5}, "other: bad cast"},
    };
    // A fresh owner per case means calls.at(0) is always this case's call.
    for (const Case& c : cases) {
        auto owner = boost::make_shared<Owner>();
        const std::string result = outcome([&] { return functionOf(owner, "record")->callMethod(c.name, c.args); });
        // When the owner's method never ran, as with {self, 5} under "apply", the error text is
        // compared instead. There "other: bad cast" is thrown before "record" is reached.
        if (owner->calls.empty()) {
            EXPECT_EQ(c.seen, result) << "'" << c.name << "'";
        } else {
            EXPECT_EQ(c.seen, owner->calls.at(0)) << "'" << c.name << "'";
        }
    }
}

TEST(JSFunction, AnswersAsAnObject) {
    auto owner = boost::make_shared<Owner>();
    const auto function = functionOf(owner, "record");
    // These names answer as methods of the function, but it hands out no method objects for them.
    for (const char* name : {"", "call", "apply", "toString", "getAttribute", "setAttribute"}) {
        EXPECT_TRUE(function->methodExists(std::string(name))) << name;
        EXPECT_FALSE(function->methodObjectExists(std::string(name))) << name;
    }
    // The owner's method name is not a member of its own method object.
    EXPECT_FALSE(function->methodExists(std::string("record")));
    EXPECT_FALSE(function->propertyExists(std::string("call")));
    EXPECT_FALSE(function->propertyExists(std::string("apply")));
    EXPECT_FALSE(function->propertyExists(std::string("")));
    // toString is the method name followed by "()", and reading "value" gives the same text.
    EXPECT_EQ("record()", function->toString());
    EXPECT_EQ("record()", outcome([&] { return function->readProperty("value"); }));
    // Its built-in methods are plain methods: read as a property, toString is
    // no method object.
    EXPECT_EQ("undefined", outcome([&] { return function->readProperty("toString"); }));

    // It reserves no names.
    EXPECT_TRUE(function->propertyExists(std::string("width")));
    // The function reports any name as a property while the owner reports "width" as none, yet
    // both read it as undefined.
    EXPECT_FALSE(owner->propertyExists(std::string("width")));
    EXPECT_EQ("undefined", outcome([&] { return function->readProperty("width"); }));
    EXPECT_EQ("undefined", outcome([&] { return owner->readProperty("width"); }));
}

TEST(JSFunction, RunsInTheZoneItWasMadeIn) {
    // "record" is registered in zone 1, so only a caller inside zone 1, or a method object made
    // there, can reach it.
    auto owner = boost::make_shared<Owner>(1);
    boost::shared_ptr<FB::JSFunction> function;
    {
        FB::ZoneGuard zone1(owner.get(), 1);
        function = functionOf(owner, "record");
    }
    // Once zone1 is left, the owner is back in zone 0 and a direct call cannot see "record".
    EXPECT_EQ(0, owner->currentZone());
    EXPECT_EQ("invalid_member: The specified member does not exist: record",
              outcome([&] { return owner->callMethod("record", {}); }));
    // The function was made in zone 1 and enters it for the call: one argument gives "1" and the
    // recorded line "zone 1: 2".
    EXPECT_EQ("1", outcome([&] { return function->callMethod("", {2}); }));
    EXPECT_EQ("zone 1: 2", owner->calls.at(0));

    // The zone is left also when the method fails.
    EXPECT_EQ("script_error: failed", outcome([&] { return function->callMethod("call", {0, "fail"}); }));
    // The zone is left even though "fail" made the method throw through "call", which dropped the
    // this value 0.
    EXPECT_EQ(0, owner->currentZone());
}

TEST(JSFunction, OwnerOrMethodGone) {
    auto owner = boost::make_shared<Owner>();
    const auto function = functionOf(owner, "record");
    // The method object survives undefineMethod, but calling it looks the name up again and finds
    // nothing.
    owner->undefineMethod("record");
    EXPECT_EQ("invalid_member: The specified member does not exist: record",
              outcome([&] { return function->callMethod("", {}); }));

    // With the owner destroyed, every calling form fails. toString still answers because it needs
    // only the stored name.
    owner.reset();
    for (const char* name : {"", "call", "apply"}) {
        EXPECT_EQ("script_error: Invalid JSAPI object", outcome([&] { return function->callMethod(name, {}); }))
            << name;
    }
    EXPECT_EQ("record()", outcome([&] { return function->callMethod("toString", {}); }));
}

TEST(JSFunction, WideNameGivesTheUtf8Name) {
    auto owner = boost::make_shared<Owner>();
    // The wide name is turned into the stored narrow name, so é comes back as its two UTF-8 bytes.
    FB::JSFunction function(owner, std::wstring(L"r\u00e9cord"), 0);
    EXPECT_EQ("r\xc3\xa9" "cord()", function.toString());
}

}  // namespace
