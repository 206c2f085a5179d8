// Method wrappers: argument shaping and the exact error texts a page sees,
// for each parameter count, through the script methods the wrappers serve.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "ScriptingCore/MethodWrappers.h"
#include "ScriptingCore/fake_page_object.h"

namespace {

using FB::variant;
using FB::VariantList;

// The error texts name types by their typeid name. stringType is taken at run time. The other two
// are written out as they must appear for the null marker and for JSAPIPtr; "i" and "d" in the
// cases are the int and double names in that same spelling.
const std::string stringType = typeid(std::string).name();
const std::string nullType = "N2FB14variant_detail4nullE";
const std::string scriptablePointerType = "N5boost10shared_ptrIN2FB5JSAPIEEE";

// A page function that notes every time a conversion looks at it.
class CountingPageObject : public testsupport::FakePageObject {
public:
    // looks counts each time a conversion asks this object for its inner interface. It proves the
    // argument count is checked before any conversion runs.
    int looks = 0;
    FB::JSAPIPtr innerApi() override {
        ++looks;
        return FB::JSAPIPtr();
    }
};

// The methods behind the wrappers; each call is noted as text.
struct Target {
    // Each reached call is recorded with its arguments, so a case can check the exact values and
    // confirm that a refused call reached nothing.
    std::vector<std::string> calls;

    std::string getVersion() {
        calls.push_back("getVersion()");
        return "2.2.42.5";
    }
    std::string getErrorString(int code) {
        calls.push_back("getErrorString(" + std::to_string(code) + ")");
        return "text " + std::to_string(code);
    }
    variant echo(const variant& value) {
        calls.push_back("echo");
        return value;
    }
    // Each page function is recorded as page or empty, which shows how undefined and null
    // arguments arrive.
    void updatePlugin(const std::string& url, const FB::JSObjectPtr& success, const FB::JSObjectPtr& failure,
                      const FB::JSObjectPtr& progress) {
        calls.push_back("updatePlugin(" + url + "," + given(success) + "," + given(failure) + "," +
                        given(progress) + ")");
    }
    // A missing final variant arrives as a variant holding nothing, and that is what gets
    // recorded.
    void setPair(const std::string& name, const variant& value) {
        calls.push_back("setPair(" + name + "," + (value.holdsNothing() ? "nothing" : "value") + ")");
    }
    // This is a const member function; it checks that make_method accepts one, and it records
    // nothing.
    int sum(int a, int b) const { return a + b; }

    static std::string given(const FB::JSObjectPtr& object) { return object ? "page" : "empty"; }
};

struct Case {
    const char* label;
    // method binds a wrapper to the Target it is given, so each case can build its wrapper on a
    // fresh target.
    FB::MethodCall (*method)(Target*);
    VariantList args;
    std::string error;       // empty: the call succeeds
    std::string call;        // what reached the member function, when it did
};

FB::MethodCall getVersion(Target* t) { return FB::make_method(t, &Target::getVersion); }
FB::MethodCall getErrorString(Target* t) { return FB::make_method(t, &Target::getErrorString); }
FB::MethodCall echo(Target* t) { return FB::make_method(t, &Target::echo); }
FB::MethodCall updatePlugin(Target* t) { return FB::make_method(t, &Target::updatePlugin); }
FB::MethodCall setPair(Target* t) { return FB::make_method(t, &Target::setPair); }
FB::MethodCall sum(Target* t) { return FB::make_method(t, &Target::sum); }

// Worked cases: 3.7 and -3.7 become 3 and -3, so a double truncates toward zero. 2147483648.0 is
// one past the int maximum, so it is refused as a d to i conversion. When several arguments are
// bad, the error names the highest-numbered one, as the null-URL-with-3 case and the two-parameter
// case show. Both undefined and null convert to an empty page function.
TEST(MethodWrappers, ArgumentShapingAndErrorTexts) {
    const FB::JSObjectPtr page = boost::make_shared<testsupport::FakePageObject>();
    const variant undefined = FB::variant_detail::empty();
    const variant null = FB::variant_detail::null();

    const Case cases[] = {
        {"no parameters: extra arguments dropped", getVersion, {1, "x", null}, "", "getVersion()"},
        {"one parameter, missing", getErrorString, {}, "Error: Argument 1is not optional.", ""},
        {"text converted to int", getErrorString, {"7"}, "", "getErrorString(7)"},
        {"text that is no number", getErrorString, {"x"},
         "Invalid argument conversion from " + stringType + " to i at index 1", ""},
        {"too many for one", getErrorString, {1, 2}, "Too many arguments, expected 1.", ""},
        {"double rounds toward zero", getErrorString, {3.7}, "", "getErrorString(3)"},
        {"negative double rounds toward zero", getErrorString, {-3.7}, "", "getErrorString(-3)"},
        {"page number beyond int", getErrorString, {2147483648.0},
         "Invalid argument conversion from d to i at index 1", ""},
        {"bool as int", getErrorString, {true}, "", "getErrorString(1)"},
        {"four: too many", updatePlugin, {"u", page, page, page, page}, "Too many arguments, expected 4.", ""},
        {"four: only the URL", updatePlugin, {"u"}, "Error: Argument 4is not optional.", ""},
        {"four: numbers for page functions", updatePlugin, {"u", 1, 2, 3},
         "Invalid argument conversion from i to " + scriptablePointerType + " at index 4", ""},
        {"four: bad first and fourth name the fourth", updatePlugin, {null, page, page, 3},
         "Invalid argument conversion from i to " + scriptablePointerType + " at index 4", ""},
        {"four: null URL", updatePlugin, {null, page, page, page},
         "Invalid argument conversion from " + nullType + " to " + stringType + " at index 1", ""},
        {"four: undefined and null page functions are empty", updatePlugin, {"u", undefined, null, page}, "",
         "updatePlugin(u,empty,empty,page)"},
        {"two: missing last before a bad first", sum, {"x"}, "Error: Argument 2is not optional.", ""},
        {"two: too many", sum, {1, 2, 3}, "Too many arguments, expected 2.", ""},
        {"two: final variant is optional", setPair, {"a"}, "", "setPair(a,nothing)"},
        {"two: first of two is not optional", setPair, {}, "Error: Argument 1is not optional.", ""},
        {"one variant: too many", echo, {1, 2}, "Too many arguments, expected 1.", ""},
    };
    for (const Case& c : cases) {
        // A fresh Target per case keeps calls down to this case's own call.
        Target target;
        const FB::MethodCall method = c.method(&target);
        // An empty error text means the call must succeed and reach the member function exactly
        // once, with the recorded arguments.
        if (c.error.empty()) {
            EXPECT_NO_THROW(method(c.args)) << c.label;
            ASSERT_EQ(1u, target.calls.size()) << c.label;
            EXPECT_EQ(c.call, target.calls[0]) << c.label;
        } else {
            try {
                method(c.args);
                ADD_FAILURE() << c.label << ": no error";
            } catch (const FB::invalid_arguments& error) {
                EXPECT_EQ(c.error, error.what()) << c.label;
            }
            // When the wrapper refuses the arguments, the member function must not have run.
            EXPECT_TRUE(target.calls.empty()) << c.label << ": the method ran";
        }
    }
}

// Five arguments for four parameters are refused without looking at the page objects. After one is
// popped, the same objects are converted, so looks rises.
TEST(MethodWrappers, TooManyArgumentsAreRefusedBeforeAnyConversion) {
    Target target;
    auto counted = boost::make_shared<CountingPageObject>();
    VariantList args{"u", counted, counted, counted, counted};
    EXPECT_THROW(updatePlugin(&target)(args), FB::invalid_arguments);
    EXPECT_EQ(0, counted->looks);

    args.pop_back();
    updatePlugin(&target)(args);
    EXPECT_GT(counted->looks, 0);  // the same arguments, now converted
}

// Results come back wrapped: text as a std::string, a void method as a variant holding nothing,
// and sum converts the text "3" to add 2 + 3 = 5.
TEST(MethodWrappers, ResultsAreWrapped) {
    Target target;
    const variant text = getVersion(&target)({});
    EXPECT_EQ(typeid(std::string), text.heldType());
    EXPECT_EQ("2.2.42.5", text.heldValue<std::string>());

    EXPECT_TRUE(updatePlugin(&target)({"u", variant(), variant(), variant()}).holdsNothing());
    EXPECT_EQ(5, sum(&target)({2, "3"}).heldValue<int>());  // a const member function

    // A variant parameter and result pass unchanged; a missing one holds
    // nothing.
    EXPECT_TRUE(echo(&target)({}).holdsNothing());
    // The list passes through echo unchanged. Neither value ordering below the other means they
    // compare equal.
    const variant list = VariantList{1, "a"};
    const variant back = echo(&target)({list});
    EXPECT_EQ(typeid(VariantList), back.heldType());
    EXPECT_FALSE(back < list || list < back);
    // A null argument stays null rather than becoming nothing.
    EXPECT_TRUE(echo(&target)({FB::variant_detail::null()}).holdsNull());
}

// Exceptions thrown by the member function itself propagate unchanged. invalid_arguments is caught
// first because it is a script_error subclass and would otherwise be caught as the base.
TEST(MethodWrappers, ErrorsOfTheMethodPassThroughUnchanged) {
    struct Failing {
        int fail(int) { throw FB::script_error("own failure"); }
        int badCast(int) { throw FB::bad_variant_cast(typeid(int), typeid(double)); }
    } failing;
    try {
        FB::make_method(&failing, &Failing::fail)({1});
        FAIL();
    } catch (const FB::invalid_arguments&) {
        FAIL() << "became an argument error";
    } catch (const FB::script_error& error) {
        EXPECT_STREQ("own failure", error.what());
    }
    // Only the wrapper's own conversions become argument errors.
    EXPECT_THROW(FB::make_method(&failing, &Failing::badCast)({1}), FB::bad_variant_cast);
}

}  // namespace
