/*
 * Checks how the host opens, keeps and lets go of streams. The fake browser's two stream makers
 * each build a FakeStream and log the request in their own vector, while the fixture keeps only a
 * weak pointer to the latest stream. Any stream still alive after an open call is therefore held
 * by the host. The cases cover attaching the download helper, building GET and POST requests from
 * their arguments, refusal, streams the browser started, and shutdown.
 */
#include "ScriptingCore/BrowserHost.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "PluginCore/BrowserStreamRequest.h"
#include "PluginCore/SimpleStreamHelper.h"
#include "PluginCore/download_recorder.h"
#include "PluginCore/fake_stream.h"
#include "PluginCore/recording_sink.h"
#include "support/fake_browser_host.h"

namespace {

using eventtest::FakeStream;

// The browser makes a fake stream for every request (or started one by
// itself) and remembers the requests; the test keeps the streams only
// weakly, so whoever keeps them alive is the host's doing.
class HostStreams : public testing::Test {
protected:
    // Both makers capture this; they stay valid because the fixture owns the host. Separate logs
    // tell a requested stream from one the browser started.
    HostStreams() {
        host->streamMaker = [this](const FB::BrowserStreamRequest& request) { return make(request, requests); };
        host->unsolicitedStreamMaker = [this](const FB::BrowserStreamRequest& request) {
            return make(request, unsolicited);
        };
    }
    // `made` is overwritten on every call, so it only ever refers to the most recently made
    // stream; holding it weakly leaves ownership to the host.
    FB::BrowserStreamPtr make(const FB::BrowserStreamRequest& request, std::vector<FB::BrowserStreamRequest>& log) {
        log.push_back(request);
        auto stream = boost::make_shared<FakeStream>(request.targetUri.format(true), request.asFile,
                                                     request.seekRequested, request.bufferSize);
        made = stream;
        return FB::BrowserStreamPtr(stream);
    }
    // A fresh copy each call, so a case can add a callback or sink without touching the next one.
    FB::BrowserStreamRequest request() const {
        return FB::BrowserStreamRequest(FB::URI::parse("http://quillmark.test/a"), "GET", true);
    }

    boost::shared_ptr<testsupport::FakeBrowserHost> host = boost::make_shared<testsupport::FakeBrowserHost>();
    std::vector<FB::BrowserStreamRequest> requests;
    std::vector<FB::BrowserStreamRequest> unsolicited;
    boost::weak_ptr<FakeStream> made;
    downloadtest::DownloadRecorder recorder;
    eventtest::Journal journal;
};

// Row 1 (callback, no sink, helper allowed) expects the helper; a sink, a disallowed helper or no
// callback each rule it out.
TEST_F(HostStreams, OnlyACallbackWithoutASinkGoesThroughTheDownloadHelper) {
    struct Case {
        bool callback;
        bool sink;
        bool allowHelper;
        bool helper;
    } cases[] = {
        {true, false, true, true},
        {true, true, true, false},
        {true, false, false, false},
        {false, false, true, false},
    };
    for (const Case& c : cases) {
        // Labels each case by its three inputs, e.g. "101" for callback, no sink, helper allowed.
        SCOPED_TRACE(std::to_string(c.callback) + std::to_string(c.sink) + std::to_string(c.allowHelper));
        // The fixture's logs persist across loop cases, so they are reset here.
        requests.clear();
        recorder.calls.clear();
        FB::BrowserStreamRequest wanted = request();
        if (c.callback) wanted.resultCallback = recorder.callback();
        if (c.sink) wanted.eventSink = eventtest::makeSink("sink", journal);

        boost::weak_ptr<FB::BrowserStream> opened = host->openStream(wanted, c.allowHelper);
        ASSERT_FALSE(opened.expired());  // kept, though nobody here holds it
        ASSERT_EQ(1u, requests.size());
        // Both sides are locked, because weak pointers cannot be compared for identity directly.
        EXPECT_EQ(opened.lock(), FB::BrowserStreamPtr(made.lock()));
        // The keeper, and the helper when it serves the request.
        EXPECT_EQ(c.helper ? 2u : 1u, made.lock()->sinkEntries());

        // Completing the stream is what makes the host release it; the recorder hears one final
        // call only when the helper served the request.
        made.lock()->complete(true);
        EXPECT_TRUE(opened.expired());  // let go on completion
        EXPECT_EQ(c.helper ? 1u : 0u, recorder.finalCalls());
    }
}

TEST_F(HostStreams, GetAndPostBuildTheirRequestFromTheArguments) {
    const auto sink = eventtest::makeSink("sink", journal);
    // The two booleans land in asFile and seekRequested, and the last argument is the buffer size.
    FB::BrowserStreamPtr get = host->openGetStream("http://quillmark.test/get", sink, true, true, 4096);
    FB::BrowserStreamPtr post = host->openPostStream("http://quillmark.test/post", sink, "a=1", false, false, 512);
    ASSERT_TRUE(get && post);
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("GET", requests[0].httpMethod);
    EXPECT_EQ(FB::URI::parse("http://quillmark.test/get"), requests[0].targetUri);
    EXPECT_EQ(4096u, requests[0].bufferSize);
    EXPECT_TRUE(requests[0].asFile);
    EXPECT_TRUE(requests[0].seekRequested);
    EXPECT_EQ("", requests[0].postBody);
    EXPECT_EQ("POST", requests[1].httpMethod);
    EXPECT_EQ("a=1", requests[1].postBody);
    EXPECT_EQ(512u, requests[1].bufferSize);
    EXPECT_FALSE(requests[1].asFile);
    // Fields neither helper takes from its arguments keep their defaults.
    for (const FB::BrowserStreamRequest& r : requests) {
        EXPECT_EQ(sink, r.eventSink);
        EXPECT_FALSE(r.resultCallback);
        EXPECT_TRUE(r.acceptedByPlugin);
        EXPECT_EQ("", r.postHeaderText);
        EXPECT_TRUE(r.extraHeaders.empty());
        EXPECT_EQ(0, r.lastModifiedTime);
    }
}

TEST_F(HostStreams, ABadUrlOrARefusingBrowserGivesNoStream) {
    const auto sink = eventtest::makeSink("sink", journal);
    // The malformed scheme throws before any request reaches the browser.
    EXPECT_THROW(host->openGetStream("ht tp://quillmark.test/", sink, false, false, 4096), std::runtime_error);
    EXPECT_TRUE(requests.empty());

    // With no maker, the browser gives no stream, and both openStream and openGetStream answer
    // null rather than throwing.
    host->streamMaker = nullptr;
    EXPECT_FALSE(host->openStream(request(), true));
    EXPECT_FALSE(host->openGetStream("http://quillmark.test/", sink, false, false, 4096));
}

TEST_F(HostStreams, AStreamTheBrowserStartedIsKeptUntilItCompletes) {
    // Goes through the unsolicited maker only, so `requests` stays empty.
    FB::BrowserStreamRequest offered(FB::URI::parse("http://quillmark.test/pushed"), "GET", false);
    boost::weak_ptr<FB::BrowserStream> stream = host->openUnsolicitedStream(offered);
    ASSERT_EQ(1u, unsolicited.size());
    EXPECT_TRUE(requests.empty());
    ASSERT_FALSE(stream.expired());
    // Completion releases the stream even when it fails.
    made.lock()->complete(false);
    EXPECT_TRUE(stream.expired());
}

// Every opening path answers null after shutdown and neither maker is reached, yet a download with
// a result callback is told of failure immediately.
TEST_F(HostStreams, AfterShutdownNoStreamIsOpened) {
    host->shutDownHost();
    FB::BrowserStreamRequest download = request();
    download.resultCallback = recorder.callback();
    EXPECT_FALSE(host->openStream(request(), true));
    EXPECT_FALSE(host->openStream(download, true));
    EXPECT_FALSE(host->openGetStream("http://quillmark.test/", FB::PluginEventSinkPtr(), false, false, 4096));
    EXPECT_FALSE(host->openUnsolicitedStream(request()));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(unsolicited.empty());
    // The download hears at once that it failed.
    EXPECT_EQ(1u, recorder.finalCalls());
}

}  // namespace
