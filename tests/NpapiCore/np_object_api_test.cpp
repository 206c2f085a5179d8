// Page objects seen through FB::JSObject: reads, writes and calls become
// browser calls on the NPObject, refusals become script errors, and the
// plug-in's own objects are reached without the browser.
#include "NpapiCore/npapi_fixture.h"

using fakenp::Value;
using namespace npapitest;

namespace {

// Adds nothing to NpapiTest; it only groups these tests.
class NPObjectAPITest : public NpapiTest {};

// Returns the what() of a script_error thrown by `action`, or "<no script error>" when `action`
// returns normally. Other exception types pass through to the test.
std::string scriptErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FB::script_error& error) {
        return error.what();
    }
    return "<no script error>";
}

TEST_F(NPObjectAPITest, ReadsWritesAndCallsGoToThePage) {
    void* obj = browser.makeObject("thing");
    std::vector<Value> received;
    // Records the arguments and returns the int32 sum of the first two. The call below passes
    // exactly two.
    void* add = browser.makeFunction("add", [&](const std::vector<Value>& args, Value& result) {
        received = args;
        result = Value::int32(args[0].i + args[1].i);
        return true;
    });
    browser.setProperty(obj, "a", Value::int32(1));
    browser.setProperty(obj, "add", Value::object(add));
    const auto page = pageObject(obj);

    EXPECT_EQ(page->readProperty("a").convertTo<int>(), 1);
    page->writeProperty("b", FB::variant("x"));
    EXPECT_EQ(browser.property(obj, "b").describe(), "string \"x\"");
    EXPECT_TRUE(page->propertyExists("b"));
    page->deleteProperty("b");
    EXPECT_FALSE(page->propertyExists("b"));
    // Only a member holding a function counts as a method: "add" does, while "a" holds a number.
    EXPECT_TRUE(page->methodExists("add"));
    EXPECT_FALSE(page->methodExists("a"));

    // 2 and 5 cross to the page as int32 values and come back as 7.
    EXPECT_EQ(page->callMethod("add", {FB::variant(2), FB::variant(5)}).convertTo<int>(), 7);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].describe(), "int32 5");
    // identityKey is the wrapped browser object, and contextKey is the plug-in instance.
    EXPECT_EQ(page->identityKey(), obj);
    EXPECT_EQ(page->contextKey(), npp());
}

// Every refused read, write, delete or call becomes a script_error whose message names the member.
// A call of the object itself is named "", and construction is named "constructor".
TEST_F(NPObjectAPITest, BrowserRefusalsRaiseScriptErrorsNamingTheMember) {
    void* obj = browser.makeObject("thing");
    // A function that returns false stands for the browser refusing the call.
    void* failing = browser.makeFunction("failing", [](const std::vector<Value>&, Value&) { return false; });
    browser.setProperty(obj, "failing", Value::object(failing));
    // From here on, getting, setting or removing "secret" on `obj` fails.
    browser.refuse(obj, "secret");
    const auto page = pageObject(obj);

    EXPECT_EQ(scriptErrorOf([&] { page->readProperty("secret"); }), "secret");
    EXPECT_EQ(scriptErrorOf([&] { page->writeProperty("secret", FB::variant(1)); }), "secret");
    EXPECT_EQ(scriptErrorOf([&] { page->deleteProperty("secret"); }), "secret");
    EXPECT_EQ(scriptErrorOf([&] { page->callMethod("failing", {FB::variant("arg")}); }), "failing");
    // An empty method name calls the function object itself.
    EXPECT_EQ(scriptErrorOf([&] { pageObject(failing)->callMethod("", {}); }), "");
    EXPECT_EQ(scriptErrorOf([&] { page->constructObject({}); }), "constructor");
    // Arguments and results were released on every one of those paths.
    EXPECT_EQ(browser.outstandingBlocks(), 0u);
}

// `orphan` is made without auto-release, and its scriptable object is then dropped.
TEST_F(NPObjectAPITest, ArgumentsAndResultsAreReleasedWhenAConversionFails) {
    auto api = boost::make_shared<PluginScriptable>();
    NPObject* orphan = host->npObjectForJSAPI(api, false);
    api.reset();  // a result no page object can be made over
    void* function = browser.makeFunction("f", [&](const std::vector<Value>&, Value& result) {
        result = Value::object(orphan);
        return true;
    });
    const auto page = pageObject(function);
    // The first argument is made before the second fails.
    EXPECT_THROW(page->callMethod("", {FB::variant("made"), FB::variant(5LL, true)}), FB::bad_variant_cast);
    EXPECT_EQ(browser.outstandingBlocks(), 0u);
    // The result object cannot become a page object, which shows as std::bad_cast. Its reference
    // is still given back, leaving only the test's own.
    EXPECT_THROW(page->callMethod("", {}), std::bad_cast);
    EXPECT_EQ(browser.refCount(orphan), 1u);
    browser.release(orphan);
}

// An index is read as the property named by its decimal text, so -1 reads "-1". Writing index 4
// into a four-element array makes its length 5.
TEST_F(NPObjectAPITest, IndexesAreTheirDecimalNames) {
    void* array = browser.makeArray({Value::int32(10), Value::int32(11), Value::int32(12), Value::int32(13)});
    browser.setProperty(array, "-1", Value::string("minus one"));
    const auto page = pageObject(array);
    EXPECT_EQ(page->readIndex(3).convertTo<int>(), 13);
    EXPECT_EQ(page->readIndex(-1).convertTo<std::string>(), "minus one");
    page->writeIndex(4, FB::variant(14));
    EXPECT_EQ(browser.property(array, "length").describe(), "int32 5");
    EXPECT_TRUE(page->indexExists(4));
    // 7 lies beyond the new length of 5.
    EXPECT_FALSE(page->indexExists(7));
}

// Names are appended after what the vector already holds, in the browser's order: z before a.
// memberCount counts only the object's own members.
TEST_F(NPObjectAPITest, MemberNamesAreAppendedInTheBrowsersOrder) {
    void* obj = browser.makeObject("thing");
    browser.setProperty(obj, "z", Value::int32(1));
    browser.setProperty(obj, "a", Value::int32(2));
    const auto page = pageObject(obj);
    std::vector<std::string> names{"kept"};
    page->listMemberNames(names);
    EXPECT_THAT(names, ::testing::ElementsAre("kept", "z", "a"));
    EXPECT_EQ(page->memberCount(), 2u);
}

// When enumeration fails, nothing is appended and memberCount is 0. memfree is never called, since
// no name array was ever returned.
TEST_F(NPObjectAPITest, AFailedEnumerationListsNothingAndFreesNothing) {
    void* obj = browser.makeObject("thing");
    browser.setProperty(obj, "z", Value::int32(1));
    const auto page = pageObject(obj);
    browser.failEnumerate = true;
    std::vector<std::string> names{"kept"};
    page->listMemberNames(names);
    EXPECT_THAT(names, ::testing::ElementsAre("kept"));
    EXPECT_EQ(page->memberCount(), 0u);
    EXPECT_EQ(browser.callCount("memfree"), 0u);
}

// The journal is cleared first, so any browser call made by the null-object page would show in it.
TEST_F(NPObjectAPITest, APageObjectOverNoObjectNeverAsksTheBrowser) {
    const auto page = boost::make_shared<FB::Npapi::NPObjectAPI>(nullptr, host);
    browser.clearJournal();
    EXPECT_EQ(scriptErrorOf([&] { page->readProperty("x"); }), "x");
    EXPECT_EQ(scriptErrorOf([&] { page->callMethod("f", {FB::variant(1)}); }), "f");
    EXPECT_FALSE(page->methodExists("f"));
    EXPECT_FALSE(page->indexExists(0));
    std::vector<std::string> names;
    page->listMemberNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(browser.journal().empty());
}

// innerApi is the plug-in's own scriptable object. The call goes to it directly, so the journal
// shows neither invoke nor invokeDefault.
TEST_F(NPObjectAPITest, ThePluginsOwnObjectIsCalledDirectly) {
    auto api = boost::make_shared<PluginScriptable>();
    NPObject* own = host->npObjectForJSAPI(api, false);
    {
        const auto page = pageObject(own);
        EXPECT_EQ(page->innerApi(), api);
        browser.clearJournal();
        EXPECT_EQ(page->callMethod("getVersion", {}).convertTo<std::string>(), "2.2.42.5");
        EXPECT_EQ(browser.callCount("invoke") + browser.callCount("invokeDefault"), 0u);

        api.reset();  // the scriptable object goes; the page object answers for it
        // With its scriptable object gone, the page object answers calls and reads with values
        // that convert to false.
        EXPECT_FALSE(page->callMethod("getVersion", {}).convertTo<bool>());
        EXPECT_FALSE(page->readProperty("count").convertTo<bool>());
    }
    // No page object can be made over it any more, and none holds a reference.
    EXPECT_THROW(pageObject(own), std::bad_cast);
    // The page object gave its reference back at the end of the block, so only the test's
    // reference remains.
    EXPECT_EQ(browser.refCount(own), 1u);
    browser.release(own);
}

// After the host goes: reads give an empty variant, calls give false, there is no context and the
// object is unusable. callBatch raises "Error calling handlers".
TEST_F(NPObjectAPITest, WithoutItsHostAPageObjectAnswersDefaults) {
    void* obj = browser.makeObject("thing");
    browser.setProperty(obj, "a", Value::int32(1));
    const auto page = pageObject(obj);
    host->shutDownHost();
    host.reset();
    EXPECT_EQ(page->readProperty("a").heldType(), typeid(FB::variant_detail::empty));
    EXPECT_FALSE(page->callMethod("a", {}).convertTo<bool>());
    EXPECT_EQ(page->contextKey(), nullptr);
    EXPECT_FALSE(page->isUsable());
    EXPECT_EQ(scriptErrorOf([&] { page->callBatch("e", {}, {}, {}); }), "Error calling handlers");
    browser.release(obj);  // the reference the page object could no longer give back
}

// Adds a scriptable object whose "ping" method stores its first argument as an int in counter.
class CallBatchTest : public NPObjectAPITest {
protected:
    // The teardown drops `ownApi` as the plug-in side.
    void dropPluginSide() override { ownApi.reset(); }

    // A scriptable object of the plug-in whose "ping" the batch calls directly.
    boost::shared_ptr<PluginScriptable> ownApi = [] {
        auto api = boost::make_shared<PluginScriptable>();
        // Captures a raw pointer rather than a shared_ptr, so the stored method does not keep its
        // own object alive.
        api->defineMethod("ping", [api = api.get()](const FB::VariantList& args) {
            // at(0) throws std::out_of_range when ping is called with no arguments.
            api->counter = args.at(0).convertTo<int>();
            return FB::variant();
        });
        return api;
    }();
};

// The handler function and the browser listener are each queued as a timer. The plug-in's own
// listener is called at once.
TEST_F(CallBatchTest, HandlersAndListenersAreCalledThroughTheHelperOrDirectly) {
    void* function = browser.makeFunction("onping");
    void* listener = browser.makeObject("listener");
    void* ping = browser.makeFunction("listener.ping");
    browser.setProperty(listener, "ping", Value::object(ping));
    NPObject* own = host->npObjectForJSAPI(ownApi, false);
    {
        const auto source = pageObject(browser.makeObject("source"));
        // Takes the method name, then the arguments, then the handlers, then the listeners. `own`
        // is in the listeners list.
        source->callBatch("ping", {FB::variant(5)}, {pageObject(function)}, {pageObject(listener), pageObject(own)});
    }
    EXPECT_EQ(ownApi->counter, 5);  // no browser, no delay
    browser.release(own);

    // Two timers: the first, for the handler, takes 3 arguments; the second names "ping" for the
    // browser listener.
    ASSERT_EQ(browser.pendingTimers().size(), 2u);
    EXPECT_EQ(browser.pendingTimers()[0].argumentCount, 3u);
    EXPECT_EQ(browser.pendingTimers()[1].method, "ping");
    // runTimers returns how many timers it ran.
    EXPECT_EQ(browser.runTimers(), 2u);
    ASSERT_EQ(browser.callsOf(function).size(), 1u);
    EXPECT_EQ(browser.callsOf(function)[0][0].describe(), "int32 5");
    ASSERT_EQ(browser.callsOf(ping).size(), 1u);
    EXPECT_THAT(browser.faults(), ::testing::IsEmpty());  // no reference lost on the way
}

// With ignoreScripts set, the page helper is absent, and callBatch raises the "delegate
// disappeared" error.
TEST_F(CallBatchTest, WithoutThePageHelperTheBatchFails) {
    browser.ignoreScripts = true;
    const auto source = pageObject(browser.makeObject("source"));
    EXPECT_EQ(scriptErrorOf([&] { source->callBatch("ping", {}, {pageObject(browser.makeFunction("f"))}, {}); }),
              "Error calling handlers (delegate disappeared)");
}

}  // namespace
