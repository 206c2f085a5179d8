// The framework's exceptions: their fixed texts, what they carry and which
// handlers catch them.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "ScriptingCore/ScriptError.h"

namespace {

// The error is held as a plain script_error, so each subclass's text is checked through a base
// copy.
struct TextCase {
    const char* label;
    FB::script_error error;
    std::string expected;
};

// what() and the message field must agree. A given text is used as is, even when empty.
// invalid_member appends the name to a fixed prefix, and the other subclasses supply fixed
// defaults.
TEST(ScriptError, ReportsItsFixedOrGivenText) {
    const TextCase cases[] = {
        {"plain", FB::script_error("boom"), "boom"},
        {"plain empty", FB::script_error(""), ""},
        {"arguments default", FB::invalid_arguments(), "Invalid Arguments"},
        {"arguments given", FB::invalid_arguments("Too many arguments, expected 1."),
         "Too many arguments, expected 1."},
        {"member", FB::invalid_member("echo"), "The specified member does not exist: echo"},
        {"member empty name", FB::invalid_member(""), "The specified member does not exist: "},
        {"invalidated", FB::object_invalidated(), "This object is no longer valid"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.expected, c.error.what()) << c.label;
        EXPECT_EQ(c.expected, c.error.message) << c.label;
    }
}

// A handler for script_error must catch every subclass and report its own text.
TEST(ScriptError, ScriptErrorHandlerCatchesEverySubclass) {
    auto caughtAsScriptError = [](auto raise) {
        try {
            raise();
        } catch (const FB::script_error& e) {
            return std::string(e.what());
        }
        return std::string("not caught");
    };
    EXPECT_EQ("Invalid Arguments", caughtAsScriptError([] { throw FB::invalid_arguments(); }));
    EXPECT_EQ("The specified member does not exist: x",
              caughtAsScriptError([] { throw FB::invalid_member("x"); }));
    EXPECT_EQ("This object is no longer valid",
              caughtAsScriptError([] { throw FB::object_invalidated(); }));
}

// Copying through a base reference keeps the text, but the copy's dynamic type is plain
// script_error.
TEST(ScriptError, CopyAsPlainScriptErrorKeepsTextAndLosesSubclass) {
    FB::invalid_member original("echo");
    const FB::script_error& asBase = original;
    FB::script_error copy(asBase);
    EXPECT_STREQ(original.what(), copy.what());
    EXPECT_EQ(typeid(FB::script_error), typeid(copy));
}

// from and to are C strings compared as pointers. A copy therefore points at the same typeid name
// texts.
TEST(BadVariantCast, NamesBothTypesAndSaysBadCast) {
    FB::bad_variant_cast cast(typeid(std::string), typeid(int));
    EXPECT_STREQ("bad cast", cast.what());
    EXPECT_STREQ(typeid(std::string).name(), cast.from);
    EXPECT_STREQ(typeid(int).name(), cast.to);

    FB::bad_variant_cast copy(cast);
    EXPECT_EQ(cast.from, copy.from);
    EXPECT_EQ(cast.to, copy.to);
}

// bad_variant_cast derives from std::bad_cast but not from script_error. The script_error handler
// is listed first to prove it does not catch it.
TEST(BadVariantCast, IsCaughtAsBadCastButIsNoScriptError) {
    bool asBadCast = false;
    try {
        throw FB::bad_variant_cast(typeid(void), typeid(int));
    } catch (const FB::script_error&) {
        FAIL() << "a failed conversion is not a script error";
    } catch (const std::bad_cast&) {
        asBadCast = true;
    }
    EXPECT_TRUE(asBadCast);
}

}  // namespace
