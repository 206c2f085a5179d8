// Browser streams as the plug-in asks for them and the browser delivers
// them, through the NPP stream callbacks: the events the stream's sinks see,
// what the browser is told, and that every stream lets go of itself once the
// browser is done with it, however it ended.
#include "NpapiCore/npp_fixture.h"

#include "NpapiCore/NpapiStream.h"
#include "PluginCore/BrowserStreamRequest.h"
#include "PluginCore/PluginEventSink.h"
#include "PluginCore/PluginEvents/StreamEvents.h"

#include <cmath>
#include <cstdio>

#include <boost/weak_ptr.hpp>

using namespace npptest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Records the stream events, one text each.
class StreamRecorder : public FB::PluginEventSink {
public:
    bool receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource*) override {
        char text[96];
        if (auto* d = dynamic_cast<FB::StreamDataArrivedEvent*>(evt)) {
            std::snprintf(text, sizeof text, "data %zu@%zu %.1f%%", d->byteCount, d->streamOffset, d->percent);
            events.push_back(text);
        } else if (auto* c = dynamic_cast<FB::StreamCompletedEvent*>(evt)) {
            events.push_back(c->succeeded ? "completed ok" : "completed failed");
        } else if (dynamic_cast<FB::StreamOpenedEvent*>(evt)) {
            events.push_back("opened");
        } else if (dynamic_cast<FB::StreamFailedOpenEvent*>(evt)) {
            events.push_back("failed open");
        } else if (dynamic_cast<FB::StreamCreatedEvent*>(evt)) {
            events.push_back("created");
        }
        return false;
    }
    std::vector<std::string> events;
};

class NpapiStreams : public NppTest {
protected:
    void SetUp() override {
        NppTest::SetUp();
        ASSERT_EQ(NPERR_NO_ERROR, newInstance());
        recorder = boost::make_shared<StreamRecorder>();
    }

    // A stream the plug-in asks for; the browser is handed its address.
    boost::weak_ptr<FB::Npapi::NpapiStream> request(bool asFile = false, bool seek = false) {
        FB::BrowserStreamRequest r(FB::URI::parse("http://quillmark.com/downloads/x.rpm"), "GET", true);
        r.asFile = asFile;
        r.seekRequested = seek;
        r.eventSink = recorder;
        const FB::BrowserStreamPtr made = data()->host->makeStream(r);
        EXPECT_TRUE(made);
        EXPECT_EQ(made.get(), browser.urlRequests.back().notifyData);
        ns.notifyData = browser.urlRequests.back().notifyData;
        ns.url = "http://quillmark.com/downloads/x.rpm";
        recorder->events.clear();
        return boost::dynamic_pointer_cast<FB::Npapi::NpapiStream>(made);
    }

    NPError open(uint32_t length, bool seekable = false) {
        ns.end = length;
        return Module::NPP_NewStream(npp(), const_cast<char*>("application/octet-stream"), &ns, seekable, &type);
    }

    int32_t write(int32_t offset, int32_t length) {
        static char bytes[200000];
        return Module::NPP_Write(npp(), &ns, offset, length, bytes);
    }

    NPStream ns{};
    uint16_t type = 0;
    boost::shared_ptr<StreamRecorder> recorder;
};

TEST_F(NpapiStreams, ADownloadArrivesInPiecesCompletesOnceAndLetsGo) {
    const auto stream = request(true);
    ASSERT_EQ(NPERR_NO_ERROR, open(1000));
    EXPECT_EQ(NP_ASFILE, type);
    EXPECT_EQ(131072, Module::NPP_WriteReady(npp(), &ns));
    EXPECT_EQ(400, write(0, 400));
    EXPECT_EQ(600, write(400, 600));
    Module::NPP_StreamAsFile(npp(), &ns, "/tmp/cache\xE9");
    EXPECT_EQ(std::wstring(L"/tmp/cache") + wchar_t(static_cast<signed char>('\xE9')),
              stream.lock()->localFileName());
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_DestroyStream(npp(), &ns, NPRES_DONE));
    EXPECT_FALSE(stream.expired());  // the URL notification is still to come
    Module::NPP_URLNotify(npp(), ns.url, NPRES_DONE, stream.lock().get());
    EXPECT_THAT(recorder->events, ElementsAre("opened", "data 400@0 40.0%", "data 600@400 100.0%", "completed ok"));
    EXPECT_TRUE(stream.expired());
}

TEST_F(NpapiStreams, WritesTakeAtMostTheBufferAndNothingForAnEmptyOrNegativeLength) {
    request();
    ASSERT_EQ(NPERR_NO_ERROR, open(400000));
    EXPECT_EQ(131072, write(0, 200000));
    EXPECT_EQ(0, write(0, 0));
    // A negative length widened to an unsigned size would read as a whole
    // buffer of bytes that are not there.
    EXPECT_EQ(0, write(0, -5));
    EXPECT_THAT(recorder->events, ElementsAre("opened", "data 131072@0 50.0%"));
}

TEST_F(NpapiStreams, PercentOfAStreamBeyondTwoGigabytesDoesNotWrap) {
    request();
    ASSERT_EQ(NPERR_NO_ERROR, open(4000000000u));
    write(2147000000, 1000000);
    ASSERT_EQ(2u, recorder->events.size());
    EXPECT_EQ("data 131072@2147000000 53.7%", recorder->events[1]);
}

TEST_F(NpapiStreams, ClosedByThePlugInBeforeItsEndCompletesOnceAsFailedAndLetsGo) {
    const auto stream = request(true);
    ASSERT_EQ(NPERR_NO_ERROR, open(1000));
    write(0, 400);
    browser.clearJournal();
    EXPECT_TRUE(stream.lock()->closeStream());  // what the stream keeper does at shutdown
    EXPECT_EQ(1u, browser.callCount("destroystream"));
    // The browser ends its side afterwards; a truncated download must not
    // be reported as a success, nor twice.
    Module::NPP_DestroyStream(npp(), &ns, NPRES_USER_BREAK);
    Module::NPP_URLNotify(npp(), ns.url, NPRES_USER_BREAK, stream.lock().get());
    EXPECT_THAT(recorder->events, ElementsAre("opened", "data 400@0 40.0%", "completed failed"));
    EXPECT_TRUE(stream.expired());
}

// After NPP_Destroy the browser calls back about none of the instance's
// streams; one it had not ended yet must not stay alive for ever.
TEST_F(NpapiStreams, StreamsStillRunningWhenTheInstanceGoesAreFreed) {
    const auto opened = request(true);
    ASSERT_EQ(NPERR_NO_ERROR, open(1000));
    write(0, 400);
    NPStream other{};
    ns = other;
    const auto pending = request();
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_Destroy(npp(), nullptr));
    EXPECT_THAT(recorder->events, ElementsAre("completed failed", "completed failed"));
    EXPECT_TRUE(opened.expired());
    EXPECT_TRUE(pending.expired());
}

// A stream the browser started gets no URL notification: its
// NPP_DestroyStream alone ends it, also after the plug-in closed it.
TEST_F(NpapiStreams, ABrowserStartedStreamClosedByThePlugInLetsGoAtItsEnd) {
    core()->streamSink = recorder;
    ns.url = "http://quillmark.com/element-data.bin";
    ns.end = 100;
    ASSERT_EQ(NPERR_NO_ERROR, Module::NPP_NewStream(npp(), const_cast<char*>("text/plain"), &ns, 0, &type));
    ASSERT_NE(nullptr, ns.pdata);
    EXPECT_EQ(NP_NORMAL, type);
    auto* made = static_cast<FB::Npapi::NpapiStream*>(ns.pdata);
    const boost::weak_ptr<FB::BrowserStream> stream = made->sharedSelf();
    write(0, 10);
    made->closeStream();
    Module::NPP_DestroyStream(npp(), &ns, NPRES_USER_BREAK);
    EXPECT_THAT(recorder->events, ElementsAre("opened", "data 10@0 10.0%", "completed failed"));
    EXPECT_TRUE(stream.expired());
}

TEST_F(NpapiStreams, AStreamTheBrowserNeverOpensFailsAndLetsGo) {
    const auto stream = request();
    Module::NPP_URLNotify(npp(), ns.url, NPRES_NETWORK_ERR, stream.lock().get());
    EXPECT_THAT(recorder->events, ElementsAre("completed failed"));
    EXPECT_TRUE(stream.expired());
}

TEST_F(NpapiStreams, SeekingTheBrowserCannotGiveRefusesTheStreamWhichStillLetsGo) {
    const auto stream = request(false, true);
    EXPECT_EQ(NPERR_STREAM_NOT_SEEKABLE, open(1000, false));
    EXPECT_EQ(nullptr, stream.lock()->npStream());
    Module::NPP_URLNotify(npp(), ns.url, NPRES_USER_BREAK, stream.lock().get());
    EXPECT_THAT(recorder->events, ElementsAre("failed open", "completed failed"));
    EXPECT_TRUE(stream.expired());
}

TEST_F(NpapiStreams, SeekModeWinsOverAsFileAndANormalEndLeavesItOpen) {
    const auto stream = request(true, true);
    ASSERT_EQ(NPERR_NO_ERROR, open(1000, true));
    EXPECT_EQ(NP_SEEK, type);
    Module::NPP_URLNotify(npp(), ns.url, NPRES_DONE, stream.lock().get());
    EXPECT_TRUE(stream.lock()->isStreamOpen());
    EXPECT_THAT(recorder->events, ElementsAre("opened"));
    Module::NPP_DestroyStream(npp(), &ns, NPRES_NETWORK_ERR);
    EXPECT_THAT(recorder->events, ElementsAre("opened", "completed failed"));
}

TEST_F(NpapiStreams, CallbacksForAStreamWithoutItsObjectAnswerWithoutTouchingIt) {
    NPStream unknown{};
    EXPECT_EQ(-1, Module::NPP_WriteReady(npp(), &unknown));
    EXPECT_EQ(-1, Module::NPP_Write(npp(), &unknown, 0, 4, const_cast<char*>("abcd")));
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_DestroyStream(npp(), &unknown, NPRES_DONE));
    // A browser-started stream the core does not take, and one whose address
    // the URL type cannot hold.
    unknown.url = "http://quillmark.com/page.bin";
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_NewStream(npp(), nullptr, &unknown, 0, &type));
    EXPECT_EQ(nullptr, unknown.pdata);
    for (const char* url : {"about:blank", "data:text/plain,x", "blob:http://quillmark.com/1", "http://[::1]/"}) {
        NPStream odd{};
        odd.url = url;
        EXPECT_EQ(NPERR_INVALID_URL, Module::NPP_NewStream(npp(), nullptr, &odd, 0, &type)) << url;
    }
}

TEST_F(NpapiStreams, WriteDataReportsWhatTheBrowserTook) {
    const auto stream = request();
    size_t written = 99;
    EXPECT_FALSE(stream.lock()->writeData("0123456789", 10, written));  // not open yet
    EXPECT_EQ(99u, written);
    ASSERT_EQ(NPERR_NO_ERROR, open(0));
    EXPECT_FALSE(stream.lock()->writeData("0123456789", 10, written));  // the fake browser takes none
    EXPECT_EQ(0u, written);
    EXPECT_FALSE(stream.lock()->requestRange(0, 10));  // not in seek mode
    Module::NPP_DestroyStream(npp(), &ns, NPRES_DONE);
    Module::NPP_URLNotify(npp(), ns.url, NPRES_DONE, stream.lock().get());
}

}  // namespace
