/*
 * Checks the stream keeper. keepStream adds the keeper as a sink of a stream, which keeps the
 * stream alive until a completion event arrives, and destroying the keeper closes each stream it
 * still keeps. Weak pointers watch when a stream is finally freed, and sinkEntries shows how many
 * times the keeper is attached.
 */
#include "PluginCore/BrowserStreamManager.h"

#include <stdexcept>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PluginCore/PluginEvents/AttachedEvent.h"
#include "PluginCore/PluginEvents/StreamEvents.h"
#include "fake_stream.h"
#include "recording_sink.h"

using eventtest::FakeStream;
using eventtest::FakeStreamPtr;
using eventtest::Journal;
using testing::ElementsAre;

namespace {

class StreamKeeperTest : public testing::Test {
protected:
    // Made through make_shared because keepStream needs the keeper to have a shared owner, as the
    // last test shows.
    FB::BrowserStreamManagerPtr keeper = boost::make_shared<FB::BrowserStreamManager>();
    Journal journal;
};

// The raiser (the browser binding) holds the stream while it reports; once
// it lets go, only the keeper could still be holding it.
TEST_F(StreamKeeperTest, KeepsAStreamUntilItCompletesEitherWay) {
    // Both a successful and a failed completion must release the stream.
    for (bool succeeded : {true, false}) {
        SCOPED_TRACE(succeeded);
        FakeStreamPtr stream = eventtest::makeStream();
        boost::weak_ptr<FakeStream> watch = stream;
        keeper->keepStream(stream);
        // Dropping the test's own reference leaves the keeper as the stream's only owner.
        stream.reset();
        ASSERT_FALSE(watch.expired());

        FakeStreamPtr raiser = watch.lock();
        raiser->open();
        raiser->data("abc", 0, 100);
        // Open and data events alone must not make the keeper let go.
        raiser.reset();
        ASSERT_FALSE(watch.expired()) << "only completion lets a stream go";

        raiser = watch.lock();
        raiser->complete(succeeded);
        // Completion removes the keeper's entry at once; the stream then dies when the raiser's
        // reference goes.
        EXPECT_EQ(0u, raiser->sinkEntries());
        raiser.reset();
        EXPECT_TRUE(watch.expired());
    }
}

TEST_F(StreamKeeperTest, CompletionGoesOnToTheSinksAddedAfterTheKeeper) {
    FakeStreamPtr stream = eventtest::makeStream();
    eventtest::RecordingSinkPtr before = eventtest::makeSink("before", journal);
    eventtest::RecordingSinkPtr after = eventtest::makeSink("after", journal);
    stream->addSink(before);
    keeper->keepStream(stream);
    stream->addSink(after);
    // Clears whatever the sinks logged when they were attached, so only the completion's events
    // remain.
    journal.clear();
    // The keeper does not consume completion, so the sinks added before and after it both hear it,
    // in the order they were added.
    EXPECT_FALSE(stream->complete(true));
    EXPECT_THAT(journal, ElementsAre("before:event", "after:event"));
}

// A sink that records how often the keeper's own entries come and go.
class KeeperProbe : public FB::BrowserStreamManager {
public:
    // Counts attach and detach events before passing every event on to the keeper's own handling.
    bool receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource* src) override {
        if (dynamic_cast<FB::AttachedEvent*>(evt)) ++attached;
        if (dynamic_cast<FB::DetachedEvent*>(evt)) ++detached;
        return FB::BrowserStreamManager::receiveEvent(evt, src);
    }
    int attached = 0;
    int detached = 0;
};

TEST_F(StreamKeeperTest, StreamKeptTwiceIsKeptOnceAndLetGoAtOnce) {
    boost::shared_ptr<KeeperProbe> probe = boost::make_shared<KeeperProbe>();
    FakeStreamPtr stream = eventtest::makeStream();
    boost::weak_ptr<FakeStream> watch = stream;
    probe->keepStream(stream);
    // Keeping the same stream twice attaches the keeper twice, giving two entries, yet one
    // completion detaches both.
    probe->keepStream(stream);
    EXPECT_EQ(2, probe->attached);
    EXPECT_EQ(2u, stream->sinkEntries());

    stream->open();
    stream->complete(true);
    EXPECT_EQ(2, probe->detached);
    EXPECT_EQ(0u, stream->sinkEntries());
    stream.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(StreamKeeperTest, GoingKeeperClosesEveryStreamItStillKeepsOnce) {
    FakeStreamPtr first = eventtest::makeStream();
    FakeStreamPtr second = eventtest::makeStream();
    FakeStreamPtr done = eventtest::makeStream();
    eventtest::RecordingSinkPtr listener = eventtest::makeSink("listener", journal);
    first->addSink(listener);
    keeper->keepStream(first);
    keeper->keepStream(first);
    keeper->keepStream(second);
    keeper->keepStream(done);
    first->open();
    second->open();
    // This stream completes before the keeper goes, so it is no longer kept and is never closed.
    done->complete(true);
    journal.clear();

    boost::weak_ptr<FakeStream> watchSecond = second;
    // After this, the keeper is this stream's only owner.
    second.reset();
    // Destroying the keeper closes first once, though it was kept twice, and also closes and
    // releases second.
    keeper.reset();

    EXPECT_EQ(1, first->closeCount);
    EXPECT_FALSE(first->isStreamOpen());
    EXPECT_EQ(0, done->closeCount) << "a completed stream is no longer kept";
    // Closing first reports completion once to its other sink, the listener.
    EXPECT_THAT(journal, ElementsAre("listener:event")) << "the close reports completion to the rest";
    EXPECT_TRUE(watchSecond.expired());
}

// closeStream of a binding may fail; the keeper must still close the rest.
class FailingCloseStream : public FakeStream {
public:
    // Counts the call before throwing, so a test can see that the close was reached.
    bool closeStream() override {
        ++closeCount;
        throw std::runtime_error("browser refused");
    }
};

TEST_F(StreamKeeperTest, StreamFailingToCloseDoesNotKeepTheOthersOpen) {
    FakeStreamPtr a = eventtest::makeStream();
    FakeStreamPtr b = eventtest::makeStream();
    boost::shared_ptr<FailingCloseStream> failing = boost::make_shared<FailingCloseStream>();
    keeper->keepStream(a);
    keeper->keepStream(failing);
    keeper->keepStream(b);
    // The throw from the middle stream must not stop the keeper from closing the stream kept after
    // it.
    keeper.reset();
    EXPECT_EQ(1, a->closeCount);
    EXPECT_EQ(1, b->closeCount);
    EXPECT_EQ(1, failing->closeCount);
}

TEST_F(StreamKeeperTest, EventsOtherThanCompletionChangeNothing) {
    FakeStreamPtr stream = eventtest::makeStream();
    keeper->keepStream(stream);
    // None of these events is a completion, so none detaches the keeper. The destroyed event is a
    // lookalike raised while the stream still lives.
    FB::StreamCreatedEvent created(stream.get());
    FB::StreamFailedOpenEvent failed(stream.get());
    FB::StreamDestroyedEvent destroyedLookalike(stream.get());
    FB::PluginEvent* events[] = {&created, &failed, &destroyedLookalike};
    for (FB::PluginEvent* evt : events) EXPECT_FALSE(stream->notifySinks(evt));
    EXPECT_FALSE(stream->open());
    EXPECT_FALSE(stream->data("x", 0, 1));
    // Still one entry, so the keeper stays attached.
    EXPECT_EQ(1u, stream->sinkEntries());

    keeper.reset();
    EXPECT_EQ(1, stream->closeCount) << "still kept when the keeper went";
}

TEST_F(StreamKeeperTest, KeeperWithoutSharedOwnerKeepsNothing) {
    // A keeper on the stack has no shared owner, so keepStream throws bad_weak_ptr before it
    // attaches anything.
    FB::BrowserStreamManager loose;
    FakeStreamPtr stream = eventtest::makeStream();
    EXPECT_THROW(loose.keepStream(stream), boost::bad_weak_ptr);
    EXPECT_EQ(0u, stream->sinkEntries());
    // A null stream is refused with invalid_argument.
    EXPECT_THROW(keeper->keepStream(FB::BrowserStreamPtr()), std::invalid_argument);
}

}  // namespace
