/*
 * Tests of PluginCore through TestCore, which records each event with its source, counts
 * root-object builds and logs each ready outcome. CoreOnPage binds the core to a FakeBrowserHost
 * whose page window holds a page function under "start". With it, setParams can turn values of
 * on-prefixed parameters into page objects, and setReady can schedule the onload function through
 * a call helper evaluated on the host. The other tests cover the windowless parameter, attaching
 * to and detaching from windows, caching of the root scripting object, and the host shutting down
 * when the core is destroyed.
 */
#include "PluginCore/PluginCore.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "PluginCore/PluginEvents/AttachedEvent.h"
#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/ScriptError.h"
#include "ScriptingCore/VariantObjectConversions.h"
#include "ScriptingCore/scriptable_stub.h"
#include "fake_window.h"
#include "recording_sink.h"
#include "support/fake_browser_host.h"

namespace {

using testsupport::FakeBrowserHost;
using testsupport::FakePageObject;
using testsupport::FakePageWindow;

class TestCore : public FB::PluginCore {
public:
    // The event is recorded before the refusal, so a refused attachment still shows in events.
    // Throwing script_error on "attached" lets a test make SetWindow fail.
    bool receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource* source) override {
        events.push_back(eventtest::kindOf(evt));
        sources.push_back(source);
        if (refuseAttachment && events.back() == "attached") throw FB::script_error("refused");
        return false;
    }
    // Returns nextRoot as it stands, even empty. The count shows whether the core caches the
    // result.
    FB::JSAPIPtr buildRootScriptObject() override {
        ++builds;
        return nextRoot;
    }
    void onPluginReady(bool scheduled) override { readyOutcomes.push_back(scheduled); }

    // The core's cached choice; indeterminate until windowlessRequested reads the parameter.
    boost::logic::tribool windowless() const { return windowlessChoice; }
    const FB::VariantMap& stored() const { return params; }

    std::vector<std::string> events;
    std::vector<FB::PluginEventSource*> sources;
    bool refuseAttachment = false;
    int builds = 0;
    FB::JSAPIPtr nextRoot = boost::make_shared<teststub::PlainObject>();
    std::vector<bool> readyOutcomes;
};

std::string textOf(const boost::optional<std::string>& text) { return text ? *text : "<none>"; }

// Builds the expected helper name from the key's address plus that address shifted right by three,
// in decimal. For example, address 64 gives 64 + 8 = 72 and "__FB_CALL_72".
std::string helperNameFor(const void* key) {
    const uint64_t k = reinterpret_cast<uintptr_t>(key);
    return "__FB_CALL_" + std::to_string(k + (k >> 3));
}

// A page with a window, one page function under "start" and a member that
// reads as undefined under "nothing".
class CoreOnPage : public testing::Test {
protected:
    // The page window holds "start" as a page object and "nothing" as an empty variant, which
    // reads as undefined.
    CoreOnPage() {
        window->properties["start"] = FB::variant(FB::JSObjectPtr(start));
        window->properties["nothing"] = FB::variant(FB::variant_detail::empty());
        host->setPageWindow(window);
        core->bindHost(host);
    }

    // Members are initialised in declaration order, so host exists before window and start are
    // built with it.
    boost::shared_ptr<FakeBrowserHost> host = boost::make_shared<FakeBrowserHost>();
    boost::shared_ptr<FakePageWindow> window = boost::make_shared<FakePageWindow>(host);
    boost::shared_ptr<FakePageObject> start = boost::make_shared<FakePageObject>(host);
    boost::shared_ptr<TestCore> core = boost::make_shared<TestCore>();
};

// setParams already resolves "start" into the page function. setReady then reports true and
// schedules exactly one helper call.
TEST_F(CoreOnPage, OnloadNamingAPageFunctionIsCalled250msLaterWithTheRootObject) {
    core->setParams({{"color", FB::variant("red")}, {"onload", FB::variant("start")}});
    EXPECT_EQ(FB::JSObjectPtr(start), core->paramValue("onload").convertTo<FB::JSObjectPtr>());

    EXPECT_TRUE(core->setReady());
    EXPECT_EQ(std::vector<bool>{true}, core->readyOutcomes);
    // The helper is keyed by the core's own address.
    EXPECT_EQ(helperNameFor(static_cast<FB::PluginCore*>(core.get())), host->callHelperName());
    const auto calls = window->helperCalls();
    ASSERT_EQ(1u, calls.size());
    // The call is delayed 250 ms and passes the root scripting object as its only argument.
    EXPECT_EQ(250, calls[0].delay);
    EXPECT_EQ(FB::JSObjectPtr(start), calls[0].function);
    EXPECT_EQ(3u, calls[0].argumentCount);  // a function call, no method name
    ASSERT_EQ(1u, calls[0].args.size());
    EXPECT_EQ(core->rootScriptObject(), calls[0].args[0].convertTo<FB::JSAPIPtr>());
}

// Each case rebuilds host, window and core, so no helper or call from an earlier case carries
// over.
TEST_F(CoreOnPage, WithoutAUsableOnloadFunctionNothingIsCalledAndTheOutcomeIsFalse) {
    struct Case {
        const char* what;
        FB::VariantMap params;
        bool pageWindow;
        bool helperInstalled;
        bool storedNull;  // else the value as given
    } cases[] = {
        {"no onload", {{"onclick", FB::variant("start")}}, true, false, false},
        {"onload names an undefined member", {{"onload", FB::variant("nothing")}}, true, true, true},
        {"the page refuses the read", {{"onload", FB::variant("missing")}}, true, true, false},
        {"no page window", {{"onload", FB::variant("start")}}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = boost::make_shared<FakeBrowserHost>();
        window = boost::make_shared<FakePageWindow>(host);
        window->properties = {{"start", FB::variant(FB::JSObjectPtr(start))},
                              {"nothing", FB::variant(FB::variant_detail::empty())}};
        if (c.pageWindow) host->setPageWindow(window);
        core = boost::make_shared<TestCore>();
        core->bindHost(host);

        core->setParams(c.params);
        // Checks what setParams stored for onload. A name that reads as undefined is stored as
        // null; a name that cannot be resolved keeps its original text.
        if (c.params.count("onload")) {
            const FB::variant stored = core->paramValue("onload");
            EXPECT_EQ(c.storedNull, stored.holdsNull());
            if (!c.storedNull) {
                EXPECT_EQ(c.params.at("onload").convertTo<std::string>(), stored.convertTo<std::string>());
            }
        }
        // setReady fails in every case and reports false to onPluginReady. The helper script is
        // evaluated whenever onload is given, even with no page window and no call following.
        EXPECT_FALSE(core->setReady());
        EXPECT_EQ(std::vector<bool>{false}, core->readyOutcomes);
        EXPECT_EQ(c.helperInstalled, !host->evaluatedScripts().empty());
        EXPECT_TRUE(window->helperCalls().empty());
    }
}

// Only names starting with lower-case "on", including "on" alone, are resolved: "onclick" and "on"
// become the page function, while "Onload" and "o" stay text. A value with no text form, such as
// the list, is kept unchanged, and true reads back as "true".
TEST_F(CoreOnPage, OnlyNamesStartingWithLowerCaseOnAreResolvedAsPageFunctions) {
    const FB::VariantList notText{FB::variant(1)};
    core->setParams({{"onclick", FB::variant("start")},
                     {"on", FB::variant("start")},
                     {"Onload", FB::variant("start")},
                     {"o", FB::variant("start")},
                     {"onmouse", FB::variant(notText)},  // no text form: kept as given
                     {"windowless", FB::variant(true)}});
    EXPECT_EQ(FB::JSObjectPtr(start), core->paramValue("onclick").convertTo<FB::JSObjectPtr>());
    EXPECT_EQ(FB::JSObjectPtr(start), core->paramValue("on").convertTo<FB::JSObjectPtr>());
    EXPECT_EQ("start", textOf(core->paramText("Onload")));
    EXPECT_EQ("start", textOf(core->paramText("o")));
    EXPECT_EQ(notText.size(), core->paramValue("onmouse").convertTo<FB::VariantList>().size());
    EXPECT_EQ("true", textOf(core->paramText("windowless")));
    EXPECT_EQ(6u, core->stored().size());

    // An absent name gives an empty optional and a variant holding nothing. Reading a resolved
    // page object as text throws bad_variant_cast.
    EXPECT_EQ("<none>", textOf(core->paramText("absent")));
    EXPECT_TRUE(core->paramValue("absent").holdsNothing());
    EXPECT_THROW(core->paramText("onclick"), FB::bad_variant_cast);
}

// "true", "TRUE", "yes" and "1" read as true; "no", empty text, an unconvertible list and no
// parameter read as false. A fresh core is indeterminate until windowlessRequested fixes the
// choice.
TEST(PluginCoreParams, WindowlessIsATruthWordReadAgainOnEveryCall) {
    struct Case {
        FB::variant value;
        bool expected;
    } cases[] = {
        {FB::variant("true"), true},  {FB::variant("TRUE"), true}, {FB::variant("yes"), true},
        {FB::variant("1"), true},     {FB::variant("no"), false},  {FB::variant(""), false},
        {FB::variant(FB::VariantList{}), false},  // not convertible
        {FB::variant(), false},                   // absent (see below)
    };
    for (const Case& c : cases) {
        auto core = boost::make_shared<TestCore>();
        EXPECT_TRUE(boost::logic::indeterminate(core->windowless()));
        // The absent case sets no parameter at all.
        if (!c.value.holdsNothing()) core->setParams({{"windowless", c.value}});
        EXPECT_EQ(c.expected, core->windowlessRequested()) << c.value.convertTo<std::string>();
        EXPECT_FALSE(boost::logic::indeterminate(core->windowless()));
        EXPECT_EQ(c.expected, bool(core->windowless()));
    }
    // A later setParams changes the answer, so windowlessRequested reads the parameter again on
    // each call.
    auto core = boost::make_shared<TestCore>();
    core->setParams({{"windowless", FB::variant("yes")}});
    EXPECT_TRUE(core->windowlessRequested());
    core->setParams({{"windowless", FB::variant("no")}});
    EXPECT_FALSE(core->windowlessRequested());
}

// Setting the same window again adds the core to it a second time. ClearWindow's single removal
// then sends one detached event for each entry, which gives the two closing "detached" events from
// second.
TEST(PluginCoreWindow, SettingAndClearingWindowsAttachesAndDetachesTheCore) {
    auto first = boost::make_shared<eventtest::FakeWindow>();
    auto second = boost::make_shared<eventtest::FakeWindow>();
    auto core = boost::make_shared<TestCore>();

    core->ClearWindow();  // no window: nothing to detach
    EXPECT_TRUE(core->events.empty());

    core->SetWindow(first.get());
    EXPECT_EQ(first.get(), core->currentWindow());
    core->SetWindow(second.get());  // leaves the first window first
    core->SetWindow(second.get());  // the same window: attached again
    EXPECT_EQ(second.get(), core->currentWindow());
    core->ClearWindow();
    EXPECT_EQ(nullptr, core->currentWindow());

    const std::vector<std::string> expected{"attached", "detached", "attached", "attached", "detached", "detached"};
    EXPECT_EQ(expected, core->events);
    const std::vector<FB::PluginEventSource*> from{first.get(), first.get(), second.get(),
                                                   second.get(), second.get(), second.get()};
    EXPECT_EQ(from, core->sources);

    // The window's events reach the core once it is attached.
    core->SetWindow(first.get());
    // The core is now a sink of first, so a plain PluginEvent raised by first reaches receiveEvent
    // and is recorded as "event".
    FB::PluginEvent evt;
    first->notifySinks(&evt);
    EXPECT_EQ("event", core->events.back());
}

// The exception from the attached event leaves SetWindow, yet the window stays set, and
// ClearWindow still detaches the core.
TEST(PluginCoreWindow, ARefusedAttachmentLeavesTheWindowSet) {
    auto window = boost::make_shared<eventtest::FakeWindow>();
    auto core = boost::make_shared<TestCore>();
    core->refuseAttachment = true;
    EXPECT_THROW(core->SetWindow(window.get()), FB::script_error);
    EXPECT_EQ(window.get(), core->currentWindow());
    core->ClearWindow();
    EXPECT_EQ((std::vector<std::string>{"attached", "detached"}), core->events);
}

// The root object is built on the first request and then reused. An empty result is not cached, so
// each request builds again.
TEST(PluginCoreRoot, TheRootObjectIsBuiltOnceButAnEmptyOneIsNotKept) {
    auto core = boost::make_shared<TestCore>();
    const FB::JSAPIPtr root = core->nextRoot;
    EXPECT_EQ(root, core->rootScriptObject());
    EXPECT_EQ(root, core->rootScriptObject());
    EXPECT_EQ(1, core->builds);

    auto empty = boost::make_shared<TestCore>();
    empty->nextRoot.reset();
    EXPECT_FALSE(empty->rootScriptObject());
    EXPECT_FALSE(empty->rootScriptObject());
    EXPECT_EQ(2, empty->builds);
}

// Releasing the last reference to the core shuts its bound host down and leaves the host without a
// stream keeper.
TEST(PluginCoreLifetime, DestroyingTheCoreShutsItsHostDown) {
    auto host = boost::make_shared<FakeBrowserHost>();
    auto core = boost::make_shared<TestCore>();
    core->bindHost(host);
    EXPECT_EQ(host, core->browserHost());
    core->setPluginFilePath("/usr/lib/plugin.so");
    core.reset();
    EXPECT_TRUE(host->isShuttingDown());
    EXPECT_FALSE(host->holdsStreamKeeper());
}

}  // namespace
