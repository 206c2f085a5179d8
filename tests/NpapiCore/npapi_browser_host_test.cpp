// The host of one instance over the fake browser's functions: the page's
// objects, scripts and the call helper, shutdown, the proxy query and the
// browser functions a table may lack.
#include "NpapiCore/npapi_fixture.h"
#include "ScriptingCore/DOM/Document.h"
#include "ScriptingCore/DOM/Element.h"
#include "ScriptingCore/DOM/Window.h"
#include "PluginCore/BrowserStreamRequest.h"

#include <map>

using fakenp::Value;
using namespace npapitest;

namespace {

class NpapiBrowserHostTest : public NpapiTest {};

// Each wrapper's identity key is compared with the object the fake browser handed out, so the host
// must wrap the browser's own window, document and element.
TEST_F(NpapiBrowserHostTest, ThePagesWindowElementAndDocumentAreTakenOver) {
    EXPECT_EQ(host->windowWrapper()->locationHref(), "http://quillmark.com/install.html");
    EXPECT_EQ(host->windowWrapper()->scriptObject()->identityKey(), browser.window());
    EXPECT_EQ(host->documentWrapper()->scriptObject()->identityKey(), browser.document());
    EXPECT_EQ(host->elementWrapper()->scriptObject()->identityKey(), browser.element());
    // The browser's reference and the page object's, none left over from the
    // hand-over.
    EXPECT_EQ(browser.refCount(browser.window()), 2u);
    EXPECT_EQ(browser.refCount(browser.element()), 2u);
}

// Here the browser offers no window and no element.
TEST_F(NpapiBrowserHostTest, APageWithoutWindowOrElementLeavesTheirSlotsEmpty) {
    browser.giveWindow = false;
    browser.giveElement = false;
    // SetUp already built a host while the browser still gave both objects, so the flags only take
    // effect once restartHost shuts that host down and builds a new one.
    restartHost();
    // Turns a std::runtime_error into its text and returns "<nothing raised>" when the action
    // returns normally, so a missing throw fails the comparison instead of ending the test; any
    // other exception type still propagates.
    const auto message = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("<nothing raised>");
    };
    EXPECT_EQ(message([&] { host->windowWrapper(); }), "Cannot find HTML window");
    // The element is looked up through the window, so its absence is reported with the window's
    // message.
    EXPECT_EQ(message([&] { host->elementWrapper(); }), "Cannot find HTML window");
    EXPECT_EQ(message([&] { host->documentWrapper(); }), "Cannot find HTML document");
    // The journal is cleared so that the memalloc count below covers only what evaluateScript
    // itself does.
    browser.clearJournal();
    EXPECT_EQ(message([&] { host->evaluateScript("x = 1"); }), "Cannot find HTML window");
    EXPECT_EQ(browser.callCount("memalloc"), 0u);  // nothing made for a script that cannot run
    EXPECT_THAT(browser.faults(), ::testing::IsEmpty());
}

TEST_F(NpapiBrowserHostTest, ScriptsRunInTheWindowAndAFailureIsAScriptError) {
    host->evaluateScript("document.title = 'x'");
    EXPECT_THAT(browser.evaluatedScripts, ::testing::ElementsAre("document.title = 'x'"));
    // The fake's evaluate now fails; the host must report that as FB::script_error.
    browser.failEvaluate = true;
    EXPECT_THROW(host->evaluateScript("broken("), FB::script_error);
    // Zero blocks outstanding means whatever the host allocated from the browser for the script
    // was freed on the failure path too.
    EXPECT_EQ(browser.outstandingBlocks(), 0u);
}

TEST_F(NpapiBrowserHostTest, TheCallHelperRunsAPageFunctionAfterItsDelay) {
    void* function = browser.makeFunction("later");
    const FB::JSObjectPtr target = pageObject(function);
    // The answer here is 1; the call is handed to the browser's timer with the 250 ms delay, and
    // the page function is not called yet.
    EXPECT_EQ(host->invokeAfterDelay(250, target, {FB::variant("arg")}, ""), 1);
    ASSERT_EQ(browser.pendingTimers().size(), 1u);
    EXPECT_EQ(browser.pendingTimers()[0].delay, 250);
    EXPECT_TRUE(browser.callsOf(function).empty());
    // Only firing the timer runs the function, and its string argument reaches the page as a page
    // string.
    browser.runTimers();
    ASSERT_EQ(browser.callsOf(function).size(), 1u);
    EXPECT_EQ(browser.callsOf(function)[0][0].describe(), "string \"arg\"");
}

TEST_F(NpapiBrowserHostTest, MainThreadCallsGoThroughTheBrowsersQueue) {
    int ran = 0;
    // True only means the browser's queue took the call; it runs when the fake browser drains that
    // queue, which plays the main thread's turn.
    EXPECT_TRUE(host->queueOnMainThread([](void* count) { ++*static_cast<int*>(count); }, &ran));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(browser.drainAsyncCalls(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST_F(NpapiBrowserHostTest, AfterShutdownTheBrowserIsNoLongerCalled) {
    host->shutDownHost();
    // The count drops from 2 to 1: only the browser's own reference remains once the host lets go
    // of the page objects.
    EXPECT_EQ(browser.refCount(browser.window()), 1u);  // the page objects let go
    EXPECT_EQ(browser.refCount(browser.element()), 1u);
    int ran = 0;
    EXPECT_FALSE(host->browserQueueCall([](void* count) { ++*static_cast<int*>(count); }, &ran));
    EXPECT_THROW(host->evaluateScript("x"), std::runtime_error);
    // The journal is cleared so that the emptiness check below covers only these three calls.
    browser.clearJournal();
    NPObject* none = nullptr;
    EXPECT_EQ(host->npnGetValue(NPNVWindowNPObject, &none), NPERR_GENERIC_ERROR);
    // After shutdown the proxy query answers with a version error, not the generic error the value
    // query gives.
    EXPECT_EQ(host->npnGetValueForURL(NPNURLVProxy, "http://a/", nullptr, nullptr), NPERR_INCOMPATIBLE_VERSION_ERROR);
    EXPECT_FALSE(host->npnEvaluate(nullptr, nullptr, nullptr));
    EXPECT_TRUE(browser.journal().empty());
    // Memory and references still go through the module's table.
    void* block = host->npnMemAlloc(4);
    EXPECT_NE(block, nullptr);
    host->npnMemFree(block);
}

TEST_F(NpapiBrowserHostTest, OpenUrlAsksInsideAPushedPopupState) {
    host->openUrl("http://quillmark.com/a", "_blank");
    const std::vector<fakenp::FakeNpapiBrowser::Call> calls = browser.journal();
    std::vector<std::string> entries;
    for (const auto& call : calls) entries.push_back(call.entry);
    // IsSupersetOf checks only that all three entries were made, not their order or how many times
    // each occurs.
    EXPECT_THAT(entries, ::testing::IsSupersetOf({"pushpopupsenabledstate", "geturl", "poppopupsenabledstate"}));
    ASSERT_EQ(browser.urlRequests.size(), 1u);
    EXPECT_EQ(browser.urlRequests[0].target, "_blank");
}

TEST_F(NpapiBrowserHostTest, TheUserAgentTellsTheBrowserFamily) {
    const struct {
        const char* agent;
        bool chrome, firefox, safari;
    } cases[] = {
        {"Mozilla/5.0 (X11) AppleWebKit/537.36 Chrome/90.0 Safari/537.36", true, false, false},
        {"Mozilla/5.0 (X11; rv:90.0) Gecko/20100101 Firefox/90.0", false, true, false},
        {"Mozilla/5.0 (X11) AppleWebKit/602.1 Version/10.0 Safari/602.1", false, false, true},
        {"chrome firefox safari", false, false, false},  // case matters
    };
    // Setting userAgent between checks changes the answers, so the host must ask the browser for
    // the agent on each query. The first agent also contains "Safari" yet expects false, so a
    // Chrome agent does not count as Safari.
    for (const auto& c : cases) {
        browser.userAgent = c.agent;
        EXPECT_EQ(host->uaHasChrome(), c.chrome) << c.agent;
        EXPECT_EQ(host->uaHasFirefox(), c.firefox) << c.agent;
        EXPECT_EQ(host->uaHasSafari(), c.safari) << c.agent;
    }
}

// PROXY maps to type "http", SOCKS to "socks", and HTTPS keeps its own spelling. Only the first
// entry of a semicolon list is read. A missing host or port, a non-numeric port, an extra colon or
// a doubled space rejects the text.
TEST_F(NpapiBrowserHostTest, TheBrowsersProxyTextIsReadOnlyWhenWellFormed) {
    typedef std::map<std::string, std::string> Settings;
    const Settings untouched{{"kept", "yes"}};
    const struct {
        const char* text;
        bool answer;
        Settings settings;
    } cases[] = {
        {"PROXY proxy.example:8080", true, {{"type", "http"}, {"hostname", "proxy.example"}, {"port", "8080"}}},
        {"SOCKS socks.example:1080", true, {{"type", "socks"}, {"hostname", "socks.example"}, {"port", "1080"}}},
        {"HTTPS secure.example:443", true, {{"type", "HTTPS"}, {"hostname", "secure.example"}, {"port", "443"}}},
        {"PROXY a.example:81; DIRECT", true, {{"type", "http"}, {"hostname", "a.example"}, {"port", "81"}}},
        {"DIRECT", false, untouched},
        {"", false, untouched},
        {"PROXY", false, untouched},
        {"PROXY proxy.example", false, untouched},
        {"PROXY proxy.example:", false, untouched},
        {"PROXY :8080", false, untouched},
        {"PROXY proxy.example:http", false, untouched},
        {"PROXY a:1:2", false, untouched},
        {"PROXY  a:1", false, untouched},
    };
    for (const auto& c : cases) {
        browser.proxyText = c.text;
        // Each case starts from {kept: yes}. On success the map is replaced whole, so "kept" is
        // gone; on failure it must come back unchanged.
        Settings settings = untouched;
        EXPECT_EQ(host->proxySettingsForUrl(settings, "http://quillmark.com/x"), c.answer) << c.text;
        EXPECT_EQ(settings, c.settings) << c.text;
    }
    EXPECT_EQ(browser.outstandingBlocks(), 0u);  // every browser copy freed

    // The browser's call itself now fails, so even well-formed text left from the last case must
    // not be read.
    browser.proxyResult = NPERR_GENERIC_ERROR;
    Settings settings = untouched;
    EXPECT_FALSE(host->proxySettingsForUrl(settings, "http://quillmark.com/x"));
    EXPECT_EQ(settings, untouched);
}

// A scriptable object holding a page object of its own.
struct HoldingScriptable : PluginScriptable {
    // Holds the inner page object for as long as the scriptable object lives, which is how the
    // chain reaches its last link.
    FB::JSObjectPtr held;
};

// Page object -> page's object -> plug-in's NPObject -> scriptable object ->
// another page object: dropping the first releases the whole chain, each
// release queueing the next while the queue is being drained.
TEST_F(NpapiBrowserHostTest, AReleaseThatDropsFurtherObjectsReleasesTheWholeChain) {
    void* inner = browser.makeObject("inner");
    FB::JSObjectPtr outer = host->windowWrapper()->newObject();
    void* outerObject = outer->identityKey();
    {
        // The shared pointer goes out of scope after the property write, so from then on only the
        // NPObject written into "plugin" keeps the scriptable object alive.
        auto api = boost::make_shared<HoldingScriptable>();
        api->held = pageObject(inner);
        outer->writeProperty("plugin", FB::variant(FB::JSAPIPtr(api)));
    }  // the scriptable object now lives through its NPObject only
    // Inner has two references: the browser's and the one held through held.
    EXPECT_EQ(browser.refCount(inner), 2u);
    EXPECT_EQ(browser.refCount(outerObject), 1u);

    // Dropping the last reference frees the outer object, which releases its "plugin" property's
    // NPObject, then the scriptable object, then held. That brings inner back to the browser's
    // reference alone.
    outer.reset();
    EXPECT_FALSE(browser.alive(outerObject));
    EXPECT_EQ(browser.refCount(inner), 1u);
    EXPECT_THAT(browser.faults(), ::testing::IsEmpty());
}

class OldBrowserHostTest : public NpapiTest {
protected:
    // A version 18 table lacks pluginthreadasynccall and getvalueforurl, as the module's
    // table-copy test shows for that version.
    OldBrowserHostTest() : NpapiTest(18) {}
};

// A browser without NPN_PluginThreadAsyncCall would take calls it never
// runs; the host refuses them instead.
TEST_F(OldBrowserHostTest, WithoutTheBrowsersCallServiceMainThreadCallsAreRefused) {
    int ran = 0;
    EXPECT_FALSE(host->queueOnMainThread([](void* count) { ++*static_cast<int*>(count); }, &ran));
    // The refusal is made without asking the browser at all.
    EXPECT_EQ(browser.callCount("pluginthreadasynccall"), 0u);
    // The proxy query is missing too: the system's answer stands in.
    std::map<std::string, std::string> settings;
    EXPECT_FALSE(host->proxySettingsForUrl(settings, "http://quillmark.com/"));
    EXPECT_EQ(browser.callCount("getvalueforurl"), 0u);
}

}  // namespace

namespace {

// With no headers given, a form-urlencoded content type and a Content-Length equal to the body's
// byte count are written, e.g. 7 for "a=1&b=2". Given headers replace both. A blank line then
// separates them from the body, and an empty body still ends with that blank line.
TEST(NpapiPostBlock, HeadersABlankLineThenTheBody) {
    const struct {
        const char* headers;
        const char* body;
        const char* block;
    } cases[] = {
        {"", "a=1&b=2", "Content-type: application/x-www-form-urlencoded\nContent-Length: 7\n\na=1&b=2"},
        {"X-Kind: test", "a=1&b=2", "X-Kind: test\n\na=1&b=2"},
        {"", "", "Content-type: application/x-www-form-urlencoded\nContent-Length: 0\n\n"},
    };
    for (const auto& c : cases) {
        FB::BrowserStreamRequest request(FB::URI::parse("http://quillmark.com/post"), "post", true);
        request.postHeaderText = c.headers;
        request.postBody = c.body;
        EXPECT_EQ(FB::Npapi::npapiPostBlock(request), c.block);
    }
}

}  // namespace
