/*
 * Checks BrowserStream through the fake stream: what a new stream holds, its setters, seek mode,
 * range requests, and how it delivers events to sinks built on DefaultBrowserStreamHandler.
 * RecordingHandler writes each event it handles into a shared journal as name:what. It can consume
 * events, throw, or inspect the stream while it is destroyed, so the tests see delivery order,
 * which handler each event kind reaches, and what a sink can still read from a dying stream.
 * Attaching a handler makes it hold the stream, so removing or dropping that hold decides when the
 * stream is freed.
 */
#include "PluginCore/BrowserStream.h"

#include <stdexcept>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PluginCore/DefaultBrowserStreamHandler.h"
#include "PluginCore/PluginEvents/AttachedEvent.h"
#include "PluginCore/PluginEvents/StreamEvents.h"
#include "fake_stream.h"
#include "fake_window.h"
#include "recording_sink.h"

using eventtest::FakeStream;
using eventtest::FakeStreamPtr;
using eventtest::Journal;
using testing::ElementsAre;

namespace {

TEST(BrowserStreamTest, NewStreamKeepsItsRequestAndKnowsNothingElse) {
    // The arguments give the URL, the as-file flag, the seek request and the buffer size, and the
    // getters return them unchanged. Everything else starts empty, false or zero.
    FakeStream stream("http://a.test/x", true, true, 512);
    EXPECT_EQ("http://a.test/x", stream.urlText());
    EXPECT_TRUE(stream.deliverAsFile());
    EXPECT_TRUE(stream.seekRequested());
    EXPECT_EQ(512u, stream.bufferSize());
    EXPECT_FALSE(stream.isStreamOpen());
    EXPECT_FALSE(stream.hasCompleted());
    EXPECT_FALSE(stream.browserSeekable());
    EXPECT_EQ(0u, stream.totalLength());
    EXPECT_EQ("", stream.contentType());
    EXPECT_EQ("", stream.headerText());
    EXPECT_EQ(L"", stream.localFileName());
}

TEST(BrowserStreamTest, SettersReplaceTheirField) {
    FakeStream stream;
    stream.setUrlText("http://b.test/y");
    stream.setBrowserSeekable(true);
    stream.setDeliverAsFile(true);
    stream.markCompleted(true);
    stream.markOpen(true);
    stream.setContentType("application/x-rpm");
    // A wide string with non-ASCII characters, so the local file name must round-trip as wide
    // text.
    stream.setLocalFileName(L"/tmp/\u00e9t\u00e9");
    stream.setHeaderText("HTTP/1.1 200 OK\r\n");
    stream.setBufferSize(7);
    stream.setTotalLength(99);
    EXPECT_EQ("http://b.test/y", stream.urlText());
    EXPECT_TRUE(stream.browserSeekable());
    EXPECT_TRUE(stream.deliverAsFile());
    EXPECT_TRUE(stream.hasCompleted());
    EXPECT_TRUE(stream.isStreamOpen());
    EXPECT_EQ("application/x-rpm", stream.contentType());
    EXPECT_EQ(L"/tmp/\u00e9t\u00e9", stream.localFileName());
    EXPECT_EQ("HTTP/1.1 200 OK\r\n", stream.headerText());
    EXPECT_EQ(7u, stream.bufferSize());
    EXPECT_EQ(99u, stream.totalLength());
}

TEST(BrowserStreamTest, SeekModeNeedsBothTheRequestAndTheBrowser) {
    const struct {
        bool requested, seekable, mode;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        FakeStream stream("u", false, c.requested, 1);
        stream.setBrowserSeekable(c.seekable);
        EXPECT_EQ(c.mode, stream.seekMode()) << c.requested << c.seekable;
    }
}

TEST(BrowserStreamTest, RequestRangeAsksForOneRange) {
    FakeStream stream("u", false, true, 1);
    stream.setBrowserSeekable(true);
    stream.markOpen(true);
    // With seek mode on and the stream open, one call records exactly one range, from 10 to 20, in
    // the fake's requested list.
    EXPECT_TRUE(stream.requestRange(10, 20));
    EXPECT_EQ(FB::BrowserStream::RangeList(1, FB::BrowserStream::Range(10, 20)), stream.requested);
}

TEST(BrowserStreamTest, SharedSelfNeedsASharedOwner) {
    FakeStreamPtr owned = eventtest::makeStream();
    // sharedSelf returns the shared_ptr that owns the stream, and throws bad_weak_ptr when nothing
    // owns it that way.
    EXPECT_EQ(owned, owned->sharedSelf());
    FakeStream loose;
    EXPECT_THROW(loose.sharedSelf(), boost::bad_weak_ptr);
}

// Records the handler each event reached, and what it could still see of a
// stream being destroyed.
class RecordingHandler : public FB::DefaultBrowserStreamHandler {
public:
    // The journal is held by reference, so it must outlive the handler.
    RecordingHandler(const std::string& name, Journal& journal) : m_name(name), m_journal(journal) {}

    bool handleAttached(FB::AttachedEvent* e, FB::BrowserStream* s) override {
        note("attached");
        // Attach and detach go on to the base handler, which takes or drops its hold on the
        // stream.
        return FB::DefaultBrowserStreamHandler::handleAttached(e, s);
    }
    bool handleDetached(FB::DetachedEvent* e, FB::BrowserStream* s) override {
        note("detached");
        return FB::DefaultBrowserStreamHandler::handleDetached(e, s);
    }
    bool handleCreated(FB::StreamCreatedEvent*, FB::BrowserStream*) override { return note("created"); }
    bool handleDestroyed(FB::StreamDestroyedEvent* e, FB::BrowserStream* s) override {
        // The result of note is kept so that the base's destroyed handling can still run before
        // returning it.
        const bool consumed = note("destroyed");
        // Read during destruction: the fields must still be readable, while sharedSelf must
        // already refuse because no owner is left.
        urlAtDestruction = s->urlText();
        sourceStreamMatched = e->sourceStream == s;
        try {
            s->sharedSelf();
        } catch (const boost::bad_weak_ptr&) {
            sharedSelfRefused = true;
        }
        // Thrown before the base handling, to show that a sink throwing from destruction does not
        // end the process.
        if (throwOnDestroyed) throw std::runtime_error("refusing to let go");
        FB::DefaultBrowserStreamHandler::handleDestroyed(e, s);
        return consumed;
    }
    bool handleData(FB::StreamDataArrivedEvent* e, FB::BrowserStream*) override {
        // Formats as data, the bytes, then @offset and the percent; for example, xy at offset 8
        // with 25 percent gives data xy @8 25. The percent is cast to int.
        return note("data " + std::string(static_cast<const char*>(e->bytes), e->byteCount) + " @" +
                    std::to_string(e->streamOffset) + " " + std::to_string(static_cast<int>(e->percent)));
    }
    bool handleOpenFailed(FB::StreamFailedOpenEvent*, FB::BrowserStream*) override { return note("failed"); }
    bool handleOpened(FB::StreamOpenedEvent*, FB::BrowserStream*) override { return note("opened"); }
    bool handleCompleted(FB::StreamCompletedEvent* e, FB::BrowserStream*) override {
        return note(e->succeeded ? "completed ok" : "completed failed");
    }

    // Every handler returns this flag. False lets an event go on to later sinks; true makes the
    // handler's own result visible to the test.
    bool consumeAll = false;
    bool throwOnDestroyed = false;
    bool sharedSelfRefused = false;
    bool sourceStreamMatched = false;
    std::string urlAtDestruction;

private:
    // Appends name:what to the journal and returns consumeAll.
    bool note(const std::string& what) {
        m_journal.push_back(m_name + ":" + what);
        return consumeAll;
    }
    std::string m_name;
    Journal& m_journal;
};

typedef boost::shared_ptr<RecordingHandler> RecordingHandlerPtr;

class StreamHandlerTest : public testing::Test {
protected:
    RecordingHandlerPtr handler(const std::string& name) {
        return boost::make_shared<RecordingHandler>(name, journal);
    }
    Journal journal;
};

TEST_F(StreamHandlerTest, StreamEventsReachTheSinksInOrder) {
    FakeStreamPtr stream = eventtest::makeStream();
    RecordingHandlerPtr first = handler("1");
    RecordingHandlerPtr second = handler("2");
    // Adding a sink sends it an attached event at once, which is why those entries come first.
    stream->addSink(first);
    stream->addSink(second);
    FB::StreamCreatedEvent created(stream.get());
    // The created event is raised by hand here, while open, data and complete raise theirs through
    // the fake.
    stream->notifySinks(&created);
    stream->open();
    stream->data("abc", 0, 50);
    stream->data("de", 3, 100);
    stream->complete(true);
    // Each event reaches sink 1 and then sink 2 before the next event starts, since neither
    // consumes.
    EXPECT_THAT(journal, ElementsAre("1:attached", "2:attached", "1:created", "2:created", "1:opened",
                                     "2:opened", "1:data abc @0 50", "2:data abc @0 50", "1:data de @3 100",
                                     "2:data de @3 100", "1:completed ok", "2:completed ok"));
}

TEST_F(StreamHandlerTest, EachStreamEventKindReachesItsHandler) {
    FakeStreamPtr stream = eventtest::makeStream();
    FakeStream* s = stream.get();
    RecordingHandlerPtr h = handler("h");
    h->consumeAll = true;  // so that the handler's own result is seen
    const char data[] = "xy";
    FB::StreamCreatedEvent created(s);
    FB::StreamOpenedEvent opened(s);
    FB::StreamFailedOpenEvent failed(s);
    // Two bytes of data at offset 8, reported at 25 percent.
    FB::StreamDataArrivedEvent arrived(s, data, 2, 8, 25);
    FB::StreamCompletedEvent completed(s, false);
    FB::StreamDestroyedEvent destroyed(s);
    const struct {
        FB::PluginEvent* evt;
        const char* handled;
    } cases[] = {{&created, "h:created"},
                 {&opened, "h:opened"},
                 {&failed, "h:failed"},
                 {&arrived, "h:data xy @8 25"},
                 {&completed, "h:completed failed"},
                 {&destroyed, "h:destroyed"}};
    for (const auto& c : cases) {
        journal.clear();
        // receiveEvent dispatches on the event's kind to the matching handler and returns its
        // result, which is true here.
        EXPECT_TRUE(h->receiveEvent(c.evt, s)) << c.handled;
        EXPECT_THAT(journal, ElementsAre(c.handled));
    }
}

TEST_F(StreamHandlerTest, EventsNotFromAStreamReachNoHandler) {
    FB::DefaultBrowserStreamHandler plain;
    eventtest::FakeWindow window;
    FB::AttachedEvent attached;
    FakeStream stream;
    FB::StreamOpenedEvent opened(&stream);
    FB::PluginEvent bare;
    // A handler is reached only with a stream as the source and a stream event. A window source, a
    // null source, a null event or a bare event reaches no handler and is not consumed.
    EXPECT_FALSE(plain.receiveEvent(&attached, &window));
    EXPECT_FALSE(plain.receiveEvent(&opened, nullptr));
    EXPECT_FALSE(plain.receiveEvent(nullptr, &stream));
    EXPECT_FALSE(plain.receiveEvent(&bare, &stream));
    // None of these calls makes the handler hold a stream.
    EXPECT_FALSE(plain.heldStream());
}

TEST_F(StreamHandlerTest, DefaultHandlersConsumeNothing) {
    boost::shared_ptr<FB::DefaultBrowserStreamHandler> plain =
        boost::make_shared<FB::DefaultBrowserStreamHandler>();
    FakeStreamPtr stream = eventtest::makeStream();
    stream->addSink(plain);
    // The default handlers return false for opened, data and completed, so nothing is consumed.
    EXPECT_FALSE(stream->open());
    EXPECT_FALSE(stream->data("z", 0, 0));
    EXPECT_FALSE(stream->complete(true));
}

TEST_F(StreamHandlerTest, AttachedHandlerKeepsItsStreamAliveUntilRemoved) {
    FakeStreamPtr stream = eventtest::makeStream();
    boost::weak_ptr<FakeStream> watch = stream;
    RecordingHandlerPtr h = handler("h");
    stream->addSink(h);
    // Attaching gives the handler a shared reference to the stream, which keeps the stream alive
    // after the test's own reference goes.
    EXPECT_EQ(stream, h->heldStream());
    FakeStream* raw = stream.get();
    stream.reset();
    ASSERT_FALSE(watch.expired());

    // The detachment drops the handler's reference, the stream's last, while
    // the stream is still delivering.
    raw->removeSink(h);
    // By the time removeSink returns, the stream has been freed.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(h->heldStream());
    // Removing the sink sends it a detached event.
    EXPECT_THAT(journal, ElementsAre("h:attached", "h:detached"));
}

TEST_F(StreamHandlerTest, DestroyedStreamTellsItsSinksWhileItsFieldsAreReadable) {
    FakeStreamPtr stream = boost::make_shared<FakeStream>("http://gone.test/");
    RecordingHandlerPtr h = handler("h");
    stream->addSink(h);
    // Dropping the handler's hold makes the test's reference the last one, so resetting it
    // destroys the stream.
    h->dropStream();
    stream.reset();
    // The handler hears destroyed while still attached, with no detached event before it.
    EXPECT_THAT(journal, ElementsAre("h:attached", "h:destroyed"));
    EXPECT_EQ("http://gone.test/", h->urlAtDestruction);
    EXPECT_TRUE(h->sourceStreamMatched);
    EXPECT_TRUE(h->sharedSelfRefused);
}

TEST_F(StreamHandlerTest, SinkFailingOnDestructionDoesNotEndTheProcess) {
    FakeStreamPtr stream = eventtest::makeStream();
    RecordingHandlerPtr h = handler("h");
    RecordingHandlerPtr later = handler("later");
    stream->addSink(h);
    stream->addSink(later);
    // Both handlers drop their holds, so the reset below destroys the stream.
    h->dropStream();
    later->dropStream();
    h->throwOnDestroyed = true;
    stream.reset();
    // The throw from h's destroyed handling stops delivery: later never hears destroyed, and the
    // process goes on.
    EXPECT_THAT(journal, ElementsAre("h:attached", "later:attached", "h:destroyed"));
}

TEST_F(StreamHandlerTest, CloseHeldStreamClosesOnlyAHeldStream) {
    FB::DefaultBrowserStreamHandler nothingHeld;
    // A handler that holds nothing returns false and closes nothing.
    EXPECT_FALSE(nothingHeld.closeHeldStream());

    FakeStreamPtr stream = eventtest::makeStream();
    RecordingHandlerPtr h = handler("h");
    stream->addSink(h);
    stream->open();
    // With an open stream held, the handler closes it once and returns true.
    EXPECT_TRUE(h->closeHeldStream());
    EXPECT_EQ(1, stream->closeCount);
    EXPECT_FALSE(stream->isStreamOpen());
}

TEST_F(StreamHandlerTest, HandlerOnAStreamWithoutSharedOwnerRefusesTheAttachment) {
    FakeStream loose;
    RecordingHandlerPtr h = handler("h");
    // Attaching to a stream that has no shared owner throws bad_weak_ptr, and the handler is left
    // holding nothing.
    EXPECT_THROW(loose.addSink(h), boost::bad_weak_ptr);
    EXPECT_FALSE(h->heldStream());
}

}  // namespace
