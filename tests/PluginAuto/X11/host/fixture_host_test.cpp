// The test host proven with the fixture plug-in: loading and instances,
// XEmbed into a GtkSocket here and in another process, streams in chosen
// pieces with failures, plug-in thread calls on the main loop, the call
// helper's timers, and a private home reaching the plug-in.
#include "support/random_bytes.h"
#include "PluginAuto/X11/fixture/fixture_digest.h"
#include "PluginAuto/X11/host/np_runtime.h"
#include "PluginAuto/X11/host/test_host.h"
#include "support/child_process.h"
#include "support/private_home.h"

#include <gtest/gtest.h>


using namespace nphost;

namespace {

// The MIME type every instance below is created with; it is the single type in the description the
// fixture reports at load (checked just below).
const char* const kMime = "application/x-npfixture";

std::string text(const StepResult& r) { return r.value.text(); }

// Runs the fixture's fetch of `url` and waits for its callback.
Values fetch(TestHost& host, const Value& plugin, PageFunction& done, const std::string& url, const std::string& mode,
             int ready, StepResult* started = nullptr) {
    // Counted before the call so that a callback already recorded on `done` cannot end the wait;
    // only a new one does.
    const size_t before = done.calls().size();
    // The fixture's fetch takes the URL, the page function to call back, a mode ("normal" or
    // "asfile") and `ready`, the byte count the plug-in will say it can take per write; the host
    // then offers no more than that per write, as the stream records checked later show.
    StepResult r = host.call(plugin, "fetch", {Value::string(url), done.self(), Value::string(mode), Value::integer(ready)});
    if (started) *started = r;
    // A failed call or a non-zero result (the NPError from starting the request, GENERIC_ERROR for
    // a refused one) means no callback will come, so this returns empty at once; `started` is
    // still filled so the caller can read that code.
    if (!r.ok || r.value.asInt() != 0) return {};
    // If the loop gives up before a callback arrives, the failure is recorded here and the next
    // line returns empty Values, which the caller's size check then rejects.
    EXPECT_TRUE(host.runUntil([&] { return done.calls().size() > before; })) << url;
    return done.calls().size() > before ? done.calls().back() : Values{};
}

}  // namespace

TEST(FixtureHost, LoadsLikeABrowserAndScriptsTheInstance) {
    {
        TestHost host(NPFIXTURE_SO);
        EXPECT_EQ(rawnp::NO_ERROR, host.initializeResult());
        EXPECT_EQ("application/x-npfixture::NPAPI test fixture;", host.mimeDescription());
        EXPECT_EQ("1.0", host.pluginVersion());
        const char* name = nullptr;
        EXPECT_EQ(rawnp::NO_ERROR, host.exportedGetValue(rawnp::NPPVpluginNameString, &name));
        EXPECT_STREQ("npfixture", name);

        rawnp::NPError err = -1;
        // The parameters come back from the plug-in in the order given here, as the "params" check
        // shows: "a=1;onload=ready;".
        HostInstance& inst = host.newInstance(kMime, {{"a", "1"}, {"onload", "ready"}}, &err);
        ASSERT_EQ(rawnp::NO_ERROR, err);
        {
            // The inner block ends this Value's life before the instance is destroyed below, so
            // the leak checks at the end see it gone.
            const Value plugin = host.scriptable(inst, &err);
            ASSERT_EQ(rawnp::NO_ERROR, err);
            ASSERT_TRUE(plugin.isObject());
            EXPECT_EQ("hello, host", text(host.call(plugin, "greet", {Value::string("host")})));
            EXPECT_EQ("a=1;onload=ready;", text(host.get(plugin, "params")));
            EXPECT_EQ("http://quillmark.com/", text(host.get(plugin, "pageHref")));
            const StepResult failed = host.call(plugin, "fail");
            EXPECT_FALSE(failed.ok);
            // This host passes on the plug-in's own exception text; the engine test expects the
            // engine's generic message in its place.
            EXPECT_EQ("fixture failure", failed.exception);
        }
        EXPECT_EQ(rawnp::NO_ERROR, host.destroy(inst));
        // Destroying the same instance a second time is refused with INVALID_INSTANCE_ERROR.
        EXPECT_EQ(rawnp::INVALID_INSTANCE_ERROR, host.destroy(inst));
        EXPECT_TRUE(host.offThreadCalls().empty());
    }
    // Everything the plug-in and the page made is gone, and nothing was misused.
    EXPECT_EQ(0u, liveObjectCount());
    EXPECT_EQ(0u, liveBlocks());
    EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST(FixtureHost, RuntimeReportsMisuseInsteadOfCrashing) {
    TestHost host(NPFIXTURE_SO);
    // A page object made with no instance, then released twice: the second release must become a
    // recorded problem, not a crash.
    rawnp::NPObject* obj = createObject(nullptr, PageObject::npClass());
    releaseObject(obj);
    releaseObject(obj);
    int notFromBrowser = 0;
    // Freeing memory the host never allocated is the second problem; only the first one's text is
    // checked.
    nphost::free(&notFromBrowser);
    ASSERT_EQ(2u, host.problems().size());
    EXPECT_EQ("release of an object that is not alive", host.problems()[0]);
}

TEST(FixtureHost, WindowEmbedsItsPlugByXEmbed) {
    TestHost host(NPFIXTURE_SO);
    HostInstance& inst = host.newInstance(kMime, {});
    const Value plugin = host.scriptable(inst);
    ASSERT_EQ(rawnp::NO_ERROR, host.setWindow(inst, 300, 200));
    // Both conditions are needed: the socket must have seen the plug join and the plug-in must
    // report that it is embedded.
    EXPECT_TRUE(host.runUntil([&] {
        return inst.plugAdded && text(host.get(plugin, "window")).find("embedded=yes") != std::string::npos;
    }));
    EXPECT_NE(std::string::npos, text(host.get(plugin, "window")).find("size=300x200 embedded=yes"))
        << text(host.get(plugin, "window"));
    const std::string journal = text(host.get(plugin, "journal"));
    // toolkit=2 is the NPNVGtk2 answer NPN_GetValue gives for NPNVToolkit, and xembed=1 its
    // NPNVSupportsXEmbedBool answer under default options.
    EXPECT_NE(std::string::npos, journal.find("SetWindow 300x200 xembed=1 toolkit=2 display=set")) << journal;

    // A socket in another process, as when the browser's window lives elsewhere.
    testsupport::ChildProcess socketProcess({XEMBED_SOCKET});
    std::string line;
    ASSERT_TRUE(socketProcess.readLine(line, std::chrono::seconds(10))) << socketProcess.err();
    // The child prints "socket <xid>"; substr(7) skips the seven characters of "socket " to leave
    // the window id.
    ASSERT_EQ(0u, line.find("socket "));
    const unsigned long xid = std::stoul(line.substr(7));
    ASSERT_EQ(rawnp::NO_ERROR, host.setForeignWindow(inst, xid, 200, 100));
    bool added = false;
    std::string heard;
    // The main loop must keep turning while the child's output is polled 20 ms at a time; once
    // "plug-added" has been read, `added` stays true even if later reads fail.
    host.runUntil([&] {
        added = added || (socketProcess.readLine(heard, std::chrono::milliseconds(20)) && heard == "plug-added");
        return added;
    });
    EXPECT_TRUE(added) << heard << " " << text(host.get(plugin, "journal"));
    host.destroy(inst);
}

TEST(FixtureHost, WithoutXEmbedTheWindowIsRefused) {
    HostOptions options;
    options.xembed = false;
    TestHost host(NPFIXTURE_SO, options);
    HostInstance& inst = host.newInstance(kMime, {});
    // With xembed off, NPN_GetValue answers NPNVSupportsXEmbedBool with 0, and the fixture then
    // refuses the window.
    EXPECT_EQ(rawnp::GENERIC_ERROR, host.setWindow(inst, 100, 100));
    EXPECT_FALSE(inst.plugAdded);
}

TEST(FixtureHost, StreamsArriveInChosenPiecesWithFailures) {
    const std::string body = testsupport::randomBytes(70000);
    struct Case {
        const char* name;
        StreamPlan plan;
        const char* mode;
        int ready;
        int reason;       // as URLNotify tells it
        size_t bytes;     // as the plug-in took them
        const char* must; // an event that must be in the plug-in's own list
    };
    StreamPlan pieces;
    pieces.body = body;
    // With `ready` 4096, the third piece of 30000 is offered only 4096 bytes at a time, as the
    // write records checked below show.
    pieces.chunks = {1000, 7, 30000};
    StreamPlan asFile = pieces;
    // A stream that reports no length, fetched in "asfile" mode so the plug-in also receives the
    // data as a file.
    asFile.reportLength = false;
    StreamPlan cut;
    cut.body = body;
    // 5000 bytes are delivered, then the stream fails: the plug-in sees reason 1
    // (NPRES_NETWORK_ERR) and keeps 5000 bytes.
    cut.cutAfter = 5000;
    StreamPlan missing;
    // No data at all: only a failed notification arrives, with reason 1 and zero bytes.
    missing.notFound = true;
    const std::vector<Case> cases = {
        {"pieces", pieces, "normal", 4096, 0, body.size(), "NewStream end=70000"},
        {"asfile", asFile, "asfile", 65536, 0, body.size(), "AsFile same"},
        {"cut", cut, "normal", 4096, 1, 5000, "DestroyStream 1"},
        {"missing", missing, "normal", 4096, 1, 0, "URLNotify 1"},
    };
    TestHost host(NPFIXTURE_SO);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = std::string("http://quillmark.com/") + c.name;
        // Each case gets its own URL and a fresh instance, so the stream records come in case
        // order and the first belongs to "pieces".
        host.serve(url, c.plan);
        HostInstance& inst = host.newInstance(kMime, {});
        PageFunction& done = inst.page->addFunction("done");
        const Value plugin = host.scriptable(inst);
        const Values args = fetch(host, plugin, done, url, c.mode, c.ready);
        ASSERT_EQ(4u, args.size());
        EXPECT_EQ(c.reason, args[0].asInt());
        EXPECT_EQ(static_cast<int>(c.bytes), args[1].asInt());
        // For "missing", substr(0, 0) is empty, so the digest compared is that of no bytes.
        EXPECT_EQ(fixture::digest(body.substr(0, c.bytes)), args[2].asString());
        EXPECT_NE(std::string::npos, args[3].asString().find(c.must)) << args[3].asString();
        EXPECT_EQ(std::string::npos, args[3].asString().find("out of order")) << args[3].asString();
        host.destroy(inst);
    }
    // The host offered at most what the plug-in said it was ready for, in the
    // chunk sizes asked for.
    const auto records = host.streams();
    // Offsets add up: 0+1000, then 1000+7 = 1007, then 1007+4096, the third piece cut down to the
    // ready size.
    const StreamRecord& first = records.at(0);
    EXPECT_EQ("Write 0+1000 -> 1000", first.events.at(2));
    EXPECT_EQ("Write 1000+7 -> 7", first.events.at(4));
    EXPECT_EQ("Write 1007+4096 -> 4096", first.events.at(6));

    // A refused request fails at once and streams nothing.
    StreamPlan refused;
    refused.refuse = true;
    host.serve("http://quillmark.com/refused", refused);
    HostInstance& inst = host.newInstance(kMime, {});
    PageFunction& done = inst.page->addFunction("done");
    StepResult started;
    fetch(host, host.scriptable(inst), done, "http://quillmark.com/refused", "normal", 100, &started);
    // `started` carries the NPError from starting the request, since fetch returned without
    // waiting.
    EXPECT_EQ(rawnp::GENERIC_ERROR, started.value.asInt());
    host.runPending();
    EXPECT_TRUE(done.calls().empty());
}

TEST(FixtureHost, OpenStreamsEndBeforeTheInstanceGoes) {
    TestHost host(NPFIXTURE_SO);
    StreamPlan plan;
    plan.body = testsupport::randomBytes(100000);
    // 100000 bytes in 100-byte pieces make a thousand writes, so the destroy below surely comes
    // while the stream is still open.
    plan.chunks = {100};
    host.serve("http://quillmark.com/long", plan);
    HostInstance& inst = host.newInstance(kMime, {});
    PageFunction& done = inst.page->addFunction("done");
    const Value plugin = host.scriptable(inst);
    host.call(plugin, "fetch", {Value::string("http://quillmark.com/long"), done.self()});
    ASSERT_TRUE(host.runUntil([&] { return host.streams().at(0).events.size() >= 5; }));
    host.destroy(inst);
    const auto events = host.streams().at(0).events;
    ASSERT_GE(events.size(), 2u);
    // Destroying the instance ends the open stream with reason 2 (NPRES_USER_BREAK), and its
    // URLNotify comes last.
    EXPECT_EQ("DestroyStream 2 -> 0", events[events.size() - 2]);
    EXPECT_EQ("URLNotify 2", events.back());
}

TEST(FixtureHost, PluginThreadCallsRunOnTheMainLoopAndStopWithTheInstance) {
    TestHost host(NPFIXTURE_SO);
    HostInstance& inst = host.newInstance(kMime, {});
    PageFunction& back = inst.page->addFunction("back");
    const Value keepBack = back.self();  // read after the page has gone
    {
        const Value plugin = host.scriptable(inst);
        // "later" has the plug-in's worker thread call `back` through NPN_PluginThreadAsyncCall;
        // the second argument it passes tells whether the call ran on the main thread.
        ASSERT_TRUE(host.call(plugin, "later", {back.self(), Value::string("x")}).ok);
        ASSERT_TRUE(host.runUntil([&] { return !back.calls().empty(); }));
        EXPECT_EQ("x", back.calls()[0][0].asString());
        EXPECT_TRUE(back.calls()[0][1].asBool());  // it ran on the main thread
        EXPECT_TRUE(host.offThreadCalls().empty());

        // Queued, but the instance goes before the loop runs it: dropped.
        ASSERT_TRUE(host.call(plugin, "later", {back.self(), Value::string("y")}).ok);
    }
    host.destroy(inst);  // joins the worker, whose call is then queued
    // runAsyncCalls finds the queued call's instance no longer alive and counts it as dropped
    // instead of running it, so `back` still has one call.
    host.runPending();
    EXPECT_EQ(1u, back.calls().size());
    EXPECT_EQ(1u, host.droppedAsyncCalls());
}

TEST(FixtureHost, CallHelperRunsPageFunctionsFromTimers) {
    TestHost host(NPFIXTURE_SO);
    HostInstance& inst = host.newInstance(kMime, {});
    PageFunction& target = inst.page->addFunction("target");
    const Value plugin = host.scriptable(inst);
    // A helper the plug-in may install through evaluate; with three arguments it runs
    // f.apply(null, args) from a timer, otherwise f[fname].
    const std::string helper =
        "window.__FB_CALL_4608 = function(delay, f, args, fname) {   if (arguments.length == 3)       return "
        "setTimeout(function() { f.apply(null, args); }, delay);   else       return setTimeout(function() { "
        "f[fname].apply(f, args); }, delay);};";
    ASSERT_TRUE(host.call(plugin, "evaluate", {Value::string(helper)}).ok);
    // Any other script is refused, so evaluate fails here.
    EXPECT_FALSE(host.call(plugin, "evaluate", {Value::string("alert(1)")}).ok);

    const Value window = inst.page->window();
    // Calling the page's Array gives an array object, filled with the single value 15 on the next
    // line.
    const StepResult array = host.call(window, "Array");
    ASSERT_TRUE(array.value.isObject());
    host.call(array.value, "push", {Value::integer(15)});
    const StepResult fn = host.get(window, "__FB_CALL_4608");
    ASSERT_TRUE(fn.value.isObject());
    // Three arguments take the helper's first branch: after a 0 ms timer, target is called with
    // the array's contents, so with one argument, 15.
    ASSERT_TRUE(host.invokeDefault(fn.value, {Value::integer(0), target.self(), array.value}).ok);
    EXPECT_TRUE(target.calls().empty());  // not before the timer runs
    ASSERT_TRUE(host.runUntil([&] { return !target.calls().empty(); }));
    ASSERT_EQ(1u, target.calls()[0].size());
    EXPECT_EQ(15, target.calls()[0][0].asInt());
}

TEST(FixtureHost, PluginRunsInAPrivateHomeWithStubs) {
    // The setup adds a yum stub that exits 1; when this call returns true, this run of the test
    // stops here, and the checks below run only where it returns false.
    if (testsupport::runBodyInPrivateHome([](testsupport::PrivateHome& home) { home.addStub("yum", 1); })) return;
    const auto home = testsupport::PrivateHome::current();
    ASSERT_TRUE(home);
    TestHost host(NPFIXTURE_SO);
    HostInstance& inst = host.newInstance(kMime, {});
    const Value plugin = host.scriptable(inst);
    EXPECT_EQ(home->home(), text(host.get(plugin, "home")));
    // The stub's exit code 1 comes back from system() as the wait status 1 << 8 = 256.
    EXPECT_EQ(256, host.call(plugin, "run", {Value::string("yum -y update qmkplugin")}).value.asInt());
    EXPECT_EQ(std::vector<std::string>{"-y update qmkplugin"}, home->stubCalls("yum"));
}
