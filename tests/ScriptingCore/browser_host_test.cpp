/*
 * Exercises the host's page-facing services on a fake host and a fake page window that evaluates
 * scripts, stores properties and records helper calls. The call-helper script is named from a
 * key's address and installed on demand; invokeAfterDelay dispatches through it. Queueing to the
 * main thread, kept script objects and htmlLog all depend on shutDownHost. Its order is pinned
 * down here: kept objects are told, then dropped, then the flag is set and pending calls flushed,
 * then the stream keeper is released.
 */
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/JSAPI.h"
#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/ScriptError.h"

#include "support/dotted_digits_locale.h"
#include "support/fake_browser_host.h"
#include "scriptable_stub.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdint>
#include <string>
#include <typeinfo>

namespace {

using testsupport::FakeBrowserHost;

// Rebuilds the exact script expected for an id. The helper schedules f with args after delay;
// given a fourth argument, it instead calls f[fname] with f as this.
std::string helperScript(const std::string& id) {
    return "window.__FB_CALL_" + id +
           " = function(delay, f, args, fname) {   if (arguments.length == 3)       return setTimeout(function() "
           "{ f.apply(null, args); }, delay);   else       return setTimeout(function() { f[fname].apply(f, "
           "args); }, delay);};";
}

// The id is key + (key >> 3) in unsigned 64-bit decimal: 4096 + 512 = 4608. For the largest key,
// 18446744073709551608 + 2305843009213693951 wraps past 2^64 to 2305843009213693943. Each install
// replaces the name and appends a script.
TEST(CallHelper, NameAndScriptComeFromTheKeysAddress) {
    struct Case {
        uint64_t key;
        const char* id;
    } cases[] = {
        {4096, "4608"},
        {0, "0"},
        {7, "7"},  // 7 >> 3 is 0
        {18446744073709551608ull, "2305843009213693943"},  // the sum wraps at 2^64
    };
    auto host = boost::make_shared<FakeBrowserHost>();
    EXPECT_EQ("", host->callHelperName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Only the pointer's numeric value matters; nothing is dereferenced.
        host->installCallHelper(reinterpret_cast<const void*>(static_cast<uintptr_t>(c.key)));
        EXPECT_EQ(std::string("__FB_CALL_") + c.id, host->callHelperName());
        ASSERT_FALSE(host->evaluatedScripts().empty());
        EXPECT_EQ(helperScript(c.id), host->evaluatedScripts().back());
    }
    EXPECT_EQ(236u - 3 + 4, helperScript("4608").size());  // the format is 236 characters with "%1%"
}

// A grouped id ("__FB_CALL_4.608") would be a syntax error in the page.
TEST(CallHelper, IdIsPlainDecimalUnderALocaleThatGroupsDigits) {
    // The locale groups digits with dots and uses a decimal comma; the probe confirms it is in
    // force before the id is checked.
    testsupport::DottedDigitsLocale dotted;
    ASSERT_EQ("2,5 1.234.567", dotted.probe()) << "the test locale is not in force";
    auto host = boost::make_shared<FakeBrowserHost>();
    host->installCallHelper(reinterpret_cast<const void*>(static_cast<uintptr_t>(4096)));
    EXPECT_EQ("__FB_CALL_4608", host->callHelperName());
    ASSERT_EQ(1u, host->evaluatedScripts().size());
    EXPECT_EQ(helperScript("4608"), host->evaluatedScripts().back());
}

// The fake window's evaluate answers false for the unrelated assignment and defines the helper
// property only after installCallHelper. Calling that helper returns increasing ids, 1 then 2, and
// records each call.
TEST(CallHelper, FakePageDefinesTheHelperFromItsScriptAndRecordsItsCalls) {
    auto host = boost::make_shared<FakeBrowserHost>();
    auto window = boost::make_shared<testsupport::FakePageWindow>(host);
    auto target = boost::make_shared<testsupport::FakePageObject>(host);
    host->setPageWindow(window);
    EXPECT_FALSE(window->evaluate("window.__FB_CALL_1 = 1;"));
    host->installCallHelper(reinterpret_cast<const void*>(static_cast<uintptr_t>(4096)));
    ASSERT_EQ(1u, window->properties.count("__FB_CALL_4608"));

    auto helper = window->properties["__FB_CALL_4608"].convertTo<FB::JSObjectPtr>();
    ASSERT_TRUE(helper);
    const FB::VariantList args{FB::variant(1)};
    // Three arguments, so the plain-function form is recorded.
    EXPECT_EQ(1, helper->callMethod("", {FB::variant(0), FB::variant(target), FB::variant(args)}).convertTo<int>());
    // Four arguments with a null function: the method-name form.
    EXPECT_EQ(2, helper->callMethod("", {FB::variant(9), FB::variant(FB::JSObjectPtr()), FB::variant(args),
                                         FB::variant("run")})
                     .convertTo<int>());
    const auto calls = window->helperCalls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0, calls[0].delay);
    EXPECT_EQ(target, calls[0].function);
    EXPECT_EQ(3u, calls[0].argumentCount);
    EXPECT_EQ(9, calls[1].delay);
    EXPECT_FALSE(calls[1].function);
    EXPECT_EQ("run", calls[1].methodName);
    ASSERT_EQ(1u, calls[1].args.size());
}

// The window and target refer back to the host; SetUp makes the window the host's page.
class InvokeAfterDelay : public testing::Test {
protected:
    boost::shared_ptr<FakeBrowserHost> host = boost::make_shared<FakeBrowserHost>();
    boost::shared_ptr<testsupport::FakePageWindow> window = boost::make_shared<testsupport::FakePageWindow>(host);
    boost::shared_ptr<testsupport::FakePageObject> target = boost::make_shared<testsupport::FakePageObject>(host);

    void SetUp() override { host->setPageWindow(window); }
};

// An empty method name sends the three-argument form and any other name the four-argument one; the
// ids are the helper's answers.
TEST_F(InvokeAfterDelay, MethodNameDecidesBetweenThreeAndFourHelperArguments) {
    EXPECT_EQ(1, host->invokeAfterDelay(250, target, {FB::variant(1), FB::variant("two")}, ""));
    EXPECT_EQ(2, host->invokeAfterDelay(0, FB::JSObjectPtr(), {}, "onDone"));
    // Installed once, under the name the host's own address gives.
    EXPECT_EQ(1u, host->evaluatedScripts().size());
    // The host is cast to its BrowserHost base first, because that address, not the derived
    // object's, names the helper.
    const uint64_t k = reinterpret_cast<uintptr_t>(static_cast<FB::BrowserHost*>(host.get()));
    EXPECT_EQ("__FB_CALL_" + std::to_string(k + (k >> 3)), host->callHelperName());

    const auto calls = window->helperCalls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(3u, calls[0].argumentCount);
    EXPECT_EQ(250, calls[0].delay);
    EXPECT_EQ(FB::JSObjectPtr(target), calls[0].function);
    ASSERT_EQ(2u, calls[0].args.size());
    EXPECT_EQ("two", calls[0].args[1].convertTo<std::string>());
    EXPECT_EQ(4u, calls[1].argumentCount);
    EXPECT_FALSE(calls[1].function);  // the page got null
    EXPECT_EQ("onDone", calls[1].methodName);
    EXPECT_TRUE(calls[1].args.empty());
}

// Without a window, nothing can be installed or called, and -1 stands for failure.
TEST_F(InvokeAfterDelay, WithoutAWindowAnswersMinusOneAndLeavesThePageAlone) {
    host->setPageWindow(nullptr);
    EXPECT_FALSE(host->callHelperFunction());
    EXPECT_EQ(-1, host->invokeAfterDelay(0, target, {}, "m"));
    EXPECT_TRUE(host->evaluatedScripts().empty());
    EXPECT_TRUE(window->helperCalls().empty());
    EXPECT_EQ("", host->callHelperName());
}

// The first lookup installs and reads the helper back; a second lookup only reads it. Once the
// page loses the property, a lookup reads and misses, installs again, then reads again: two reads,
// counted after clearing.
TEST_F(InvokeAfterDelay, HelperLostByThePageIsInstalledAgain) {
    const FB::JSObjectPtr first = host->callHelperFunction();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, host->callHelperFunction());  // read, not installed again
    ASSERT_EQ(1u, host->evaluatedScripts().size());

    window->properties.erase(host->callHelperName());
    window->propertiesRead.clear();
    const FB::JSObjectPtr second = host->callHelperFunction();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, host->evaluatedScripts().size());
    EXPECT_EQ(2u, window->propertiesRead.size());
    EXPECT_EQ(1, host->invokeAfterDelay(0, target, {}, ""));
}

// A page function answering what it was given to answer.
class Answering : public testsupport::FakePageObject {
public:
    // Answers the same value whatever method or arguments it is called with.
    Answering(const boost::shared_ptr<FB::BrowserHost>& host, FB::variant answer)
        : FakePageObject(host), answer(std::move(answer)) {}
    FB::variant callMethod(const std::string&, const FB::VariantList&) override { return answer; }

private:
    FB::variant answer;
};

// The helper's answer is converted to int; text that is not a number fails that cast, and the
// exception names int as its target.
TEST_F(InvokeAfterDelay, AnswerThatIsNoNumberIsRefused) {
    ASSERT_TRUE(host->callHelperFunction());
    window->properties[host->callHelperName()] =
        FB::variant(boost::make_shared<Answering>(host, FB::variant("soon")));
    try {
        host->invokeAfterDelay(0, target, {}, "");
        ADD_FAILURE() << "no error";
    } catch (const FB::bad_variant_cast& e) {
        EXPECT_STREQ(typeid(int).name(), e.to);
    }
    window->properties[host->callHelperName()] = FB::variant(boost::make_shared<Answering>(host, FB::variant("7")));
    EXPECT_EQ(7, host->invokeAfterDelay(0, target, {}, ""));  // a number's text is a number
}

// Counts runs in the int its data points to.
void countRun(void* data) { ++*static_cast<int*>(data); }

// A refused queue answers false. After shutdown the host refuses on its own, so nothing is queued
// and a second shutdown has nothing to run.
TEST(BrowserHost, QueueRefusedByTheBrowserOrAfterShutdownRegistersNothing) {
    auto host = boost::make_shared<FakeBrowserHost>();
    int runs = 0;
    host->setQueueMode(FakeBrowserHost::QueueMode::refuse);
    EXPECT_FALSE(host->queueOnMainThread(countRun, &runs));
    host->setQueueMode(FakeBrowserHost::QueueMode::accept);
    host->shutDownHost();  // a registered call would run here
    EXPECT_EQ(0, runs);
    EXPECT_FALSE(host->queueOnMainThread(countRun, &runs));
    EXPECT_EQ(0u, host->queuedCallCount());
    host->shutDownHost();
    EXPECT_EQ(0, runs);
}

// Shutdown flushes both pending calls and sets the flag. A second shutdown runs nothing new and
// only releases deferred objects once more, and the browser's late callbacks find nothing left to
// run.
TEST(BrowserHost, ShutdownRunsPendingCallsOnceAndASecondShutdownOnlyReleasesAgain) {
    auto host = boost::make_shared<FakeBrowserHost>();
    int runs = 0;
    ASSERT_TRUE(host->queueOnMainThread(countRun, &runs));
    ASSERT_TRUE(host->queueOnMainThread(countRun, &runs));
    host->shutDownHost();
    EXPECT_EQ(2, runs);
    EXPECT_TRUE(host->isShuttingDown());
    const int released = host->releaseDeferredCount();
    host->shutDownHost();
    host->pumpMainThread();  // the browser's late callbacks
    EXPECT_EQ(2, runs);
    EXPECT_EQ(released + 1, host->releaseDeferredCount());
}

// The fallback answers false and leaves the caller's map as it was.
TEST(BrowserHost, SystemProxyFallbackFindsNothing) {
    auto host = boost::make_shared<FakeBrowserHost>();
    std::map<std::string, std::string> settings{{"keep", "me"}};
    EXPECT_FALSE(host->proxySettingsForUrl(settings, "http://example.com/"));
    EXPECT_EQ(1u, settings.size());
}

}  // namespace

namespace {

// A scriptable object that notes when the host tells it of
// shutdown and, when asked to, drops another object from its destructor (a
// page handing the plug-in's own object back and letting go of it).
class KeptObject : public teststub::PlainObject {
public:
    // The journal must outlive the object. The destructor drops the other object from the host
    // only when both are still alive, re-entering the host while it may itself be releasing
    // objects.
    KeptObject(std::vector<std::string>* journal, std::string name) : journal(journal), name(std::move(name)) {}
    ~KeptObject() override {
        if (auto host = dropOnDestruction.host.lock()) {
            if (FB::JSAPIPtr other = dropOnDestruction.object.lock()) host->dropScriptObject(other);
        }
    }
    // Records the name, so tests can check the order of shutdown notices.
    void onHostShutdown() override { journal->push_back(name); }

    // Weak pointers, so this link keeps neither the host nor the other object alive.
    struct {
        boost::weak_ptr<FB::BrowserHost> host;
        boost::weak_ptr<FB::JSAPI> object;
    } dropOnDestruction;

private:
    std::vector<std::string>* journal;
    std::string name;
};

// Keeping b twice counts once: each use_count is 2 (test and host), and 2 + 2 - 1 = 3. Shutdown
// tells b then a, the order they were first kept, and then lets both go.
TEST(KeptObjects, KeptOncePerObjectToldOfShutdownInOrderThenReleased) {
    auto host = boost::make_shared<FakeBrowserHost>();
    std::vector<std::string> journal;
    auto a = boost::make_shared<KeptObject>(&journal, "a");
    auto b = boost::make_shared<KeptObject>(&journal, "b");
    host->keepScriptObject(b);
    host->keepScriptObject(a);
    host->keepScriptObject(b);
    EXPECT_EQ(3, a.use_count() + b.use_count() - 1);  // one host reference each

    host->shutDownHost();
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), journal);
    EXPECT_EQ(1, a.use_count());
    EXPECT_EQ(1, b.use_count());
}

// Dropping an object that was never kept changes no count but still runs one deferred release.
TEST(KeptObjects, DropOfAnObjectNotKeptStillReleasesDeferredObjects) {
    auto host = boost::make_shared<FakeBrowserHost>();
    std::vector<std::string> journal;
    auto kept = boost::make_shared<KeptObject>(&journal, "kept");
    auto stranger = boost::make_shared<KeptObject>(&journal, "stranger");
    host->keepScriptObject(kept);
    const int before = host->releaseDeferredCount();
    host->dropScriptObject(stranger);
    EXPECT_EQ(before + 1, host->releaseDeferredCount());
    EXPECT_EQ(2, kept.use_count());
    host->dropScriptObject(kept);
    EXPECT_EQ(1, kept.use_count());
}

// After the block only the host owns both objects. Releasing first runs its destructor, which
// drops second from the host in the middle of the release. Both must end up freed, through
// shutdown and through dropAllScriptObjects alike.
TEST(KeptObjects, ReleaseThatReentersDropFreesEachObjectOnce) {
    for (bool atShutdown : {false, true}) {
        SCOPED_TRACE(atShutdown ? "shutdown" : "drop all");
        auto host = boost::make_shared<FakeBrowserHost>();
        std::vector<std::string> journal;
        boost::weak_ptr<FB::JSAPI> firstGone, secondGone;
        {
            auto first = boost::make_shared<KeptObject>(&journal, "first");
            auto second = boost::make_shared<KeptObject>(&journal, "second");
            first->dropOnDestruction.host = host;
            first->dropOnDestruction.object = second;
            host->keepScriptObject(first);
            host->keepScriptObject(second);
            firstGone = first;
            secondGone = second;
        }
        if (atShutdown) {
            host->shutDownHost();
        } else {
            host->dropAllScriptObjects();
        }
        EXPECT_TRUE(firstGone.expired());
        EXPECT_TRUE(secondGone.expired());
    }
}

// The raw host pointer is valid only while the test holds the host; kept is weak, so the probe can
// see the release.
struct ShutdownProbe {
    FakeBrowserHost* host;
    boost::weak_ptr<FB::JSAPI> kept;
    std::vector<std::string>* journal;
};

// Runs as the queued call during the shutdown flush and writes down what was already done by then.
void noteStateAtFlush(void* data) {
    const ShutdownProbe* probe = static_cast<ShutdownProbe*>(data);
    probe->journal->push_back(std::string("flush: kept object ") + (probe->kept.expired() ? "released" : "alive") +
                              ", flag " + (probe->host->isShuttingDown() ? "set" : "clear") + ", stream keeper " +
                              (probe->host->holdsStreamKeeper() ? "held" : "released"));
}

// Resetting kept at 538 leaves the host as the only owner, so the release before the flush shows
// up as an expired pointer.
TEST(BrowserHost, ShutdownTellsThenDropsThenFlagsAndFlushesThenLetsStreamsGo) {
    auto host = boost::make_shared<FakeBrowserHost>();
    std::vector<std::string> journal;
    auto kept = boost::make_shared<KeptObject>(&journal, "told");
    host->keepScriptObject(kept);
    ShutdownProbe probe{host.get(), kept, &journal};
    kept.reset();
    ASSERT_TRUE(host->queueOnMainThread(noteStateAtFlush, &probe));
    ASSERT_TRUE(host->holdsStreamKeeper());

    host->shutDownHost();
    EXPECT_EQ((std::vector<std::string>{"told", "flush: kept object released, flag set, stream keeper held"}),
              journal);
    EXPECT_FALSE(host->holdsStreamKeeper());
}

// The wide é becomes the two UTF-8 bytes C3 A9.
TEST(BrowserHost, WideScriptIsEvaluatedAsUtf8) {
    auto host = boost::make_shared<FakeBrowserHost>();
    host->evaluateScript(std::wstring(L"alert('\u00e9')"));
    ASSERT_EQ(1u, host->evaluatedScripts().size());
    EXPECT_EQ("alert('\xc3\xa9')", host->evaluatedScripts()[0]);
}

}  // namespace

namespace {

// A page console that records what it is asked to log, or refuses.
class PageConsole : public testsupport::FakePageObject {
public:
    using FakePageObject::FakePageObject;
    // Each call the console accepted, as method name and arguments.
    std::vector<std::pair<std::string, FB::VariantList>> calls;
    bool refuse = false;
    // When refusing, it throws a script_error carrying the method name; otherwise it records the
    // call and answers an empty variant.
    FB::variant callMethod(const std::string& name, const FB::VariantList& args) override {
        if (refuse) throw FB::script_error(name);
        calls.emplace_back(name, args);
        return FB::variant();
    }
};

// The console is reached through the window's "console" property, which SetUp installs.
class HtmlLog : public testing::Test {
protected:
    boost::shared_ptr<FakeBrowserHost> host = boost::make_shared<FakeBrowserHost>();
    boost::shared_ptr<testsupport::FakePageWindow> window = boost::make_shared<testsupport::FakePageWindow>(host);
    boost::shared_ptr<PageConsole> console = boost::make_shared<PageConsole>(host);

    void SetUp() override {
        host->setPageWindow(window);
        window->properties["console"] = FB::variant(FB::JSObjectPtr(console));
    }
};

// htmlLog only queues a call; the pump runs it, printing the message to stdout and calling the
// console's log with the text.
TEST_F(HtmlLog, ReachesTheConsoleLaterOnTheMainThread) {
    host->htmlLog("hello");
    EXPECT_TRUE(console->calls.empty());

    testing::internal::CaptureStdout();
    EXPECT_EQ(1u, host->pumpMainThread());
    EXPECT_EQ("Logging: hello\n", testing::internal::GetCapturedStdout());
    ASSERT_EQ(1u, console->calls.size());
    EXPECT_EQ("log", console->calls[0].first);
    ASSERT_EQ(1u, console->calls[0].second.size());
    EXPECT_EQ("hello", console->calls[0].second[0].convertTo<std::string>());
}

// Stdout is captured only so the pump's printed line stays out of the test output.
TEST_F(HtmlLog, SwitchedOffQueuesNothing) {
    host->setHtmlLogEnabled(false);
    host->htmlLog("quiet");
    EXPECT_EQ(0u, host->queuedCallCount());
    host->setHtmlLogEnabled(true);
    host->htmlLog("heard");
    EXPECT_EQ(1u, host->queuedCallCount());
    testing::internal::CaptureStdout();
    host->pumpMainThread();
    testing::internal::GetCapturedStdout();
}

// The first pass removes only the console; the second also removes the window. The queued call
// still runs each time, but prints nothing and reaches no console.
TEST_F(HtmlLog, PageWithoutConsoleOrWindowGetsNothingPrinted) {
    for (bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "no console" : "no window");
        window->properties.erase("console");
        if (!withWindow) host->setPageWindow(nullptr);
        host->htmlLog("nobody listens");
        testing::internal::CaptureStdout();
        EXPECT_EQ(1u, host->pumpMainThread());
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_TRUE(console->calls.empty());
    }
}

// The console's error does not leave the pump, and the message is printed anyway.
TEST_F(HtmlLog, ConsoleThatRefusesIsContained) {
    console->refuse = true;
    host->htmlLog("refused");
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(host->pumpMainThread());
    EXPECT_EQ("Logging: refused\n", testing::internal::GetCapturedStdout());
}

// Neither a refused queue nor a shut-down host leaves a call behind.
TEST_F(HtmlLog, RefusedQueueOrShutDownHostDropsTheMessage) {
    host->setQueueMode(FakeBrowserHost::QueueMode::refuse);
    host->htmlLog("lost");
    host->setQueueMode(FakeBrowserHost::QueueMode::accept);
    host->shutDownHost();
    host->htmlLog("too late");
    EXPECT_EQ(0u, host->queuedCallCount());
    EXPECT_TRUE(console->calls.empty());
}

// The record holds the host: left behind, it would keep the host for ever.
TEST_F(HtmlLog, BrowserQueueThatRaisesLetsTheRecordAndHostGo) {
    // An unchanged use_count shows the record that held the host was freed when the queue raised.
    const long owners = host.use_count();
    host->setQueueMode(FakeBrowserHost::QueueMode::raise);
    EXPECT_THROW(host->htmlLog("lost"), std::runtime_error);
    EXPECT_EQ(owners, host.use_count());
    EXPECT_EQ(0u, host->queuedCallCount());
}

// A host that no shared pointer owns makes htmlLog throw bad_weak_ptr before anything is queued.
TEST(HtmlLogOwnership, HostNotOwnedBySharedPointerIsRefused) {
    FakeBrowserHost host;
    EXPECT_THROW(host.htmlLog("x"), boost::bad_weak_ptr);
    EXPECT_EQ(0u, host.queuedCallCount());
}

}  // namespace
