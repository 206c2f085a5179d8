// The plug-in's scriptable objects as the page uses them: an NPObject of the
// plug-in's class, called by the fake browser through its class entries.
#include "NpapiCore/npapi_fixture.h"

#include <vector>

using fakenp::Value;
using namespace npapitest;

namespace {

// Records the listeners the page adds and removes.
class ListeningScriptable : public PluginScriptable {
public:
    // Event names are appended in call order as the scriptable object receives them, so a test can
    // check the name the page's call produced: "load" from the page arrives here as "onload".
    std::vector<std::string> added, removed;
    // Holds each listener in the same order as `added`. The add-listener test clears it at its end
    // so that no page object is kept past that test.
    std::vector<FB::JSObjectPtr> handlers;
    // Records only and does not call the base class's version.
    void addEventListener(const std::string& name, const FB::JSObjectPtr& listener) override {
        added.push_back(name);
        handlers.push_back(listener);
    }
    // The listener argument is ignored; only the name is kept.
    void removeEventListener(const std::string& name, const FB::JSObjectPtr&) override { removed.push_back(name); }
    using PluginScriptable::addEventListener;
    using PluginScriptable::removeEventListener;
};

// Each test starts with `root`, the NPObject the plug-in would hand to the page over a fresh
// ListeningScriptable.
class NPJavascriptObjectTest : public NpapiTest {
protected:
    void SetUp() override {
        // Runs first so the base fixture's browser and host exist before `root` is made from them.
        NpapiTest::SetUp();
        api = boost::make_shared<ListeningScriptable>();
        // As the plug-in hands its root object to the page.
        root = host->npObjectForJSAPI(api, true);
        // Every test uses `root`, so a null result stops the test here.
        ASSERT_NE(root, nullptr);
    }

    // A test may release `root` itself and set it to null, or leave it dead. The reference is
    // given back only when `root` is still set and alive, and before `api` is dropped.
    void dropPluginSide() override {
        if (root && browser.alive(root)) browser.release(root);
        root = nullptr;
        api.reset();
    }

    std::string lastException() {
        return browser.exceptions.empty() ? std::string("<none>") : browser.exceptions.back().message;
    }

    // Kept as the derived type so tests can read `added`, `removed`, `handlers` and `counter`
    // directly.
    boost::shared_ptr<ListeningScriptable> api;
    NPObject* root = nullptr;
};

// Only toString answers as a method. The other names answer as properties, because the page reads
// them as method objects.
TEST_F(NPJavascriptObjectTest, MethodsAreOfferedAsPropertiesAndToStringAsAMethod) {
    const struct {
        const char* name;
        bool method;
        bool property;
    } cases[] = {
        {"getVersion", false, true},  // read as its method object
        {"toString", true, false},
        {"count", false, true},
        {"addEventListener", false, true},
        {"removeEventListener", false, true},
        {"getLastException", false, true},
    };
    // The name is streamed into each expectation, so a failure says which case broke.
    for (const auto& c : cases) {
        EXPECT_EQ(browser.scriptHasMethod(root, c.name), c.method) << c.name;
        EXPECT_EQ(browser.scriptHasProperty(root, c.name), c.property) << c.name;
    }
}

// scriptCall reads the member first and then calls what it got; scriptInvoke calls the member by
// name. Both paths must reach the same methods.
TEST_F(NPJavascriptObjectTest, APageCallReachesTheMethodThroughItsMethodObjectOrByName) {
    Value result;
    ASSERT_TRUE(browser.scriptCall(root, "getVersion", {}, result));
    EXPECT_EQ(result.describe(), "string \"2.2.42.5\"");

    ASSERT_TRUE(browser.scriptInvoke(root, "echo", {Value::string("back")}, result));
    EXPECT_EQ(result.describe(), "string \"back\"");

    void* function = browser.makeFunction("callback");
    // A page function passed through echo must come back as the very same NPObject pointer, not as
    // a new wrapper.
    ASSERT_TRUE(browser.scriptCall(root, "echo", {Value::object(function)}, result));
    EXPECT_EQ(result.obj, function);  // a page object goes back as itself

    ASSERT_TRUE(browser.scriptInvoke(root, "toString", {}, result));
    EXPECT_EQ(result.describe(), "string \"PluginScriptable\"");
    // None of the four calls above may have recorded a page exception.
    EXPECT_TRUE(browser.exceptions.empty());
}

// Only failScript raises an exception on `root`, carrying its message. Its message stays what
// getLastException returns even after the quiet failures that follow.
TEST_F(NPJavascriptObjectTest, OnlyScriptErrorsReachThePageAsExceptions) {
    Value result;
    EXPECT_FALSE(browser.scriptInvoke(root, "failScript", {}, result));
    ASSERT_EQ(browser.exceptions.size(), 1u);
    EXPECT_EQ(browser.exceptions[0].object, root);
    EXPECT_EQ(browser.exceptions[0].message, "it broke");

    // A failed conversion and any other exception: false, and no exception.
    EXPECT_FALSE(browser.scriptInvoke(root, "failCast", {}, result));
    EXPECT_FALSE(browser.scriptInvoke(root, "failOther", {}, result));
    EXPECT_FALSE(browser.scriptCall(root, "failOther", {}, result));  // through the method object
    // Still one: neither the by-name path nor the method-object path added an exception for
    // failCast or failOther.
    EXPECT_EQ(browser.exceptions.size(), 1u);

    ASSERT_TRUE(browser.scriptCall(root, "getLastException", {}, result));
    EXPECT_EQ(result.describe(), "string \"it broke\"");
}

// Writing "count" stores 9 into the scriptable object's counter. Writing a method's name fails,
// raises "This property cannot be changed", and getLastException then returns that message.
TEST_F(NPJavascriptObjectTest, WritingAMethodsNameIsRefusedAndPropertiesAreWritten) {
    EXPECT_TRUE(browser.scriptSet(root, "count", Value::int32(9)));
    EXPECT_EQ(api->counter, 9);

    EXPECT_FALSE(browser.scriptSet(root, "getVersion", Value::int32(1)));
    EXPECT_EQ(lastException(), "This property cannot be changed");
    Value last;
    ASSERT_TRUE(browser.scriptCall(root, "getLastException", {}, last));
    EXPECT_EQ(last.describe(), "string \"This property cannot be changed\"");
}

// Integer identifier 3 is stored as the attribute named "3" and read back through the same integer
// identifier.
TEST_F(NPJavascriptObjectTest, IntegerIdentifiersAreIndexesExceptForMethods) {
    EXPECT_TRUE(browser.scriptSet(root, browser.intIdentifier(3), Value::string("x")));
    Value read;
    ASSERT_TRUE(browser.scriptGet(root, browser.intIdentifier(3), read));
    EXPECT_EQ(read.describe(), "string \"x\"");
    EXPECT_EQ(api->getAttribute("3").convertTo<std::string>(), "x");
    EXPECT_TRUE(browser.scriptHasProperty(root, browser.intIdentifier(3)));

    // As a method name an integer is the empty name, which is no method.
    EXPECT_FALSE(browser.objectHasMethod(root, browser.intIdentifier(3)));
}

// The three names are appended after all of the scriptable object's own members. The size is
// checked first so that both the prefix comparison and the last-three slice stay in range.
TEST_F(NPJavascriptObjectTest, EnumerationListsTheMembersAndThenTheThreeOwnOnes) {
    std::vector<std::string> members;
    api->listMemberNames(members);
    std::vector<std::string> listed;
    ASSERT_TRUE(browser.scriptEnumerate(root, listed));
    ASSERT_EQ(listed.size(), members.size() + 3);
    EXPECT_TRUE(std::equal(members.begin(), members.end(), listed.begin()));
    EXPECT_THAT(std::vector<std::string>(listed.end() - 3, listed.end()),
                ::testing::ElementsAre("addEventListener", "removeEventListener", "getLastException"));
}

// With the next browser allocation set to fail, enumeration reports false and hands back no names.
TEST_F(NPJavascriptObjectTest, EnumerationWithoutBrowserMemoryAnswersFalse) {
    browser.failAllocations(1);
    std::vector<std::string> listed;
    EXPECT_FALSE(browser.scriptEnumerate(root, listed));
    EXPECT_TRUE(listed.empty());
}

// After invalidation, browser calls fail without raising a page exception. The scriptable object
// itself throws object_invalidated when called directly.
TEST_F(NPJavascriptObjectTest, AnInvalidatedObjectAnswersFalseAndItsScriptableObjectIsInvalid) {
    browser.scriptInvalidate(root);
    Value result;
    EXPECT_FALSE(browser.scriptCall(root, "getVersion", {}, result));
    EXPECT_FALSE(browser.scriptHasProperty(root, "count"));
    EXPECT_TRUE(browser.exceptions.empty());
    EXPECT_THROW(api->callMethod("getVersion", {}), FB::object_invalidated);
}

// With the host shut down and dropped, `root` still exists but every call on it answers false,
// with no exception.
TEST_F(NPJavascriptObjectTest, WithoutItsHostTheObjectAnswersFalse) {
    host->shutDownHost();
    host.reset();
    Value result;
    EXPECT_FALSE(browser.scriptInvoke(root, "getVersion", {}, result));
    EXPECT_TRUE(browser.exceptions.empty());
}

// The method object for addEventListener is read as a property and then called as a function. The
// third argument, true, is accepted. The handler wrapper's identityKey is the page function
// itself.
TEST_F(NPJavascriptObjectTest, AddEventListenerRegistersTheHandlerUnderOnType) {
    Value add;
    ASSERT_TRUE(browser.scriptGet(root, "addEventListener", add));
    ASSERT_TRUE(add.isObject());
    void* handler = browser.makeFunction("handler");
    Value ignored;
    EXPECT_TRUE(browser.scriptCallDefault(add.obj, {Value::string("load"), Value::object(handler), Value::boolean(true)},
                                          ignored));
    EXPECT_THAT(api->added, ::testing::ElementsAre("onload"));
    ASSERT_EQ(api->handlers.size(), 1u);
    EXPECT_EQ(api->handlers[0]->identityKey(), handler);

    Value remove;
    ASSERT_TRUE(browser.scriptGet(root, "removeEventListener", remove));
    EXPECT_TRUE(browser.scriptCallDefault(remove.obj, {Value::string("load"), Value::object(handler)}, ignored));
    EXPECT_THAT(api->removed, ::testing::ElementsAre("onload"));

    // A single argument is too few: the call fails and raises "Invalid Arguments".
    EXPECT_FALSE(browser.scriptCallDefault(add.obj, {Value::string("load")}, ignored));
    EXPECT_EQ(lastException(), "Invalid Arguments");
    // Drops the held page-function wrapper before teardown.
    api->handlers.clear();
}

// A page that keeps f = plugin.addEventListener may call it after the
// browser has let the plug-in's object go.
TEST_F(NPJavascriptObjectTest, AKeptAddEventListenerOutlivingItsObjectAnswersFalse) {
    // The method object is read while `root` is alive. The test keeps `add` after `root` itself is
    // released.
    Value add;
    ASSERT_TRUE(browser.scriptGet(root, "addEventListener", add));
    browser.release(root);
    ASSERT_FALSE(browser.alive(root));
    // Cleared so that dropPluginSide does not release `root` a second time.
    root = nullptr;

    void* handler = browser.makeFunction("handler");
    Value ignored;
    // The call fails, nothing is registered, and no page exception is raised.
    EXPECT_FALSE(browser.scriptCallDefault(add.obj, {Value::string("load"), Value::object(handler)}, ignored));
    EXPECT_TRUE(api->added.empty());
    EXPECT_TRUE(browser.exceptions.empty());
}

}  // namespace

namespace {

// The whole road of an event: the page listens through addEventListener,
// the plug-in raises, the page's function runs from the call helper's timer.
TEST_F(NpapiTest, AnEventRaisedByThePluginReachesAListenerThePageAdded) {
    // Uses the plain PluginScriptable, whose own addEventListener is the one that registers the
    // listener.
    auto api = boost::make_shared<PluginScriptable>();
    NPObject* root = host->npObjectForJSAPI(api, true);
    void* listener = browser.makeFunction("listener");
    {
        Value add, ignored;
        ASSERT_TRUE(browser.scriptGet(root, "addEventListener", add));
        ASSERT_TRUE(browser.scriptCallDefault(add.obj, {Value::string("load"), Value::object(listener)}, ignored));
    }
    // The raise delivers 7 to the listener, but not synchronously: nothing has been called yet
    // after this call.
    api->raiseEvent("onload", {FB::variant(7)});
    EXPECT_TRUE(browser.callsOf(listener).empty());  // not before the page's timer
    // Pending async calls run first and the page's timers after. The listener is expected to have
    // run once only after both steps.
    browser.drainAsyncCalls();
    browser.runTimers();
    ASSERT_EQ(browser.callsOf(listener).size(), 1u);
    EXPECT_EQ(browser.callsOf(listener)[0].at(0).describe(), "int32 7");

    // `root` is released before `api` is dropped, in the same order the other fixture uses.
    browser.release(root);
    api.reset();
}

}  // namespace
