/*
 * Tests of PluginEventSource's sink list. addSink holds each sink weakly and sends it an attached
 * event. removeSink drops every entry for a sink and sends a detached event for each. notifySinks
 * delivers to sinks in the order they were added until one returns true, and reports whether any
 * did. RecordingSink writes "name:kind" into a shared Journal, and TestSource counts entries under
 * the source's own mutex. The tests cover duplicates, dead sinks, list changes during delivery,
 * null or unowned sinks, exceptions, and a source released by its own sink mid-call.
 */
#include "PluginCore/PluginEventSource.h"

#include <chrono>
#include <future>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PluginCore/PluginEvents/MouseEvents.h"
#include "PluginCore/PluginEvent.h"
#include "recording_sink.h"

using eventtest::Journal;
using eventtest::makeSink;
using eventtest::RecordingSinkPtr;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Reads m_sinks under the same recursive mutex the source locks, so the count is never taken
// mid-change.
class TestSource : public FB::PluginEventSource {
public:
    size_t entryCount() {
        boost::recursive_mutex::scoped_lock lock(m_sinkMutex);
        return m_sinks.size();
    }
};

class EventSourceTest : public testing::Test {
protected:
    // Raises one MouseMoveEvent and returns whether any sink consumed it.
    bool raise() {
        FB::MouseMoveEvent evt(1, 2);
        return source->notifySinks(&evt);
    }

    boost::shared_ptr<TestSource> source = boost::make_shared<TestSource>();
    Journal journal;
};

TEST_F(EventSourceTest, NoSinksMeansNotConsumed) {
    EXPECT_FALSE(raise());
}

struct ConsumeCase {
    const char* name;
    bool consume[3];
    std::vector<std::string> reached;
    bool consumed;
};

// Delivery ends at the first consuming sink. For "second and last", a and b hear the event, and c
// never does because b's true stops it.
TEST_F(EventSourceTest, SinksHearInOrderUntilOneConsumes) {
    const ConsumeCase cases[] = {
        {"none", {false, false, false}, {"a:event", "b:event", "c:event"}, false},
        {"first", {true, false, false}, {"a:event"}, true},
        {"second", {false, true, false}, {"a:event", "b:event"}, true},
        {"last", {false, false, true}, {"a:event", "b:event", "c:event"}, true},
        {"second and last", {false, true, true}, {"a:event", "b:event"}, true},
    };
    for (const ConsumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        source = boost::make_shared<TestSource>();
        RecordingSinkPtr sinks[] = {makeSink("a", journal), makeSink("b", journal), makeSink("c", journal)};
        for (int i = 0; i < 3; ++i) {
            sinks[i]->consume = c.consume[i];
            source->addSink(sinks[i]);
        }
        // Drops the attached entries each addSink wrote, so only the delivery is compared.
        journal.clear();
        EXPECT_EQ(c.consumed, raise());
        EXPECT_EQ(c.reached, journal);
    }
}

// Events raised before addSink or after removeSink do not reach a. The source the sink last saw
// stays this source after detaching.
TEST_F(EventSourceTest, AttachAndDetachFrameTheEventsASinkHears) {
    RecordingSinkPtr a = makeSink("a", journal);
    raise();
    source->addSink(a);
    EXPECT_EQ(source.get(), a->lastSource);
    raise();
    source->removeSink(a);
    raise();
    EXPECT_THAT(journal, ElementsAre("a:attached", "a:event", "a:detached"));
    EXPECT_EQ(source.get(), a->lastSource);
}

TEST_F(EventSourceTest, RawPointerFormsReachTheSameSink) {
    RecordingSinkPtr a = makeSink("a", journal);
    // The raw-pointer overloads find the sink's shared owner, so they act like the shared_ptr
    // forms.
    source->addSink(a.get());
    raise();
    source->removeSink(a.get());
    EXPECT_THAT(journal, ElementsAre("a:attached", "a:event", "a:detached"));
}

// Two adds make two entries and two attached events. One removal takes out both, sends a detached
// for each and empties the list.
TEST_F(EventSourceTest, SinkAddedTwiceIsHeldTwiceAndRemovedAtOnce) {
    RecordingSinkPtr a = makeSink("a", journal);
    source->addSink(a);
    source->addSink(a);
    raise();
    source->removeSink(a);
    raise();
    EXPECT_THAT(journal, ElementsAre("a:attached", "a:attached", "a:event", "a:event", "a:detached",
                                     "a:detached"));
    EXPECT_EQ(0u, source->entryCount());
}

// Consuming on the first entry stops delivery before the same sink's second entry.
TEST_F(EventSourceTest, SinkAddedTwiceThatConsumesHearsOnce) {
    RecordingSinkPtr a = makeSink("a", journal);
    a->consume = true;
    source->addSink(a);
    source->addSink(a);
    journal.clear();
    EXPECT_TRUE(raise());
    EXPECT_THAT(journal, ElementsAre("a:event"));
}

// A sink that was never added is not found, so no detached event is sent and a stays in place.
TEST_F(EventSourceTest, RemovingAStrangerSendsNothing) {
    RecordingSinkPtr a = makeSink("a", journal);
    RecordingSinkPtr stranger = makeSink("x", journal);
    source->addSink(a);
    source->removeSink(stranger);
    raise();
    EXPECT_THAT(journal, ElementsAre("a:attached", "a:event"));
}

// Expired entries are skipped by notifySinks but stay in the list until any removeSink sweeps
// them, even one for a stranger.
TEST_F(EventSourceTest, DeadSinkIsSkippedAndPurgedByTheNextRemoval) {
    RecordingSinkPtr a = makeSink("a", journal);
    RecordingSinkPtr b = makeSink("b", journal);
    RecordingSinkPtr stranger = makeSink("x", journal);
    source->addSink(a);
    source->addSink(b);
    a.reset();  // the source held it weakly only: it is gone now
    journal.clear();
    raise();
    EXPECT_THAT(journal, ElementsAre("b:event"));
    EXPECT_EQ(2u, source->entryCount());  // notification does not purge
    source->removeSink(stranger);
    EXPECT_EQ(1u, source->entryCount());
    EXPECT_THAT(journal, ElementsAre("b:event"));
}

// The removal runs inside a's handler, so a's detached falls between its event and b's; the second
// raise reaches b only.
TEST_F(EventSourceTest, SinkRemovingItselfIsDetachedDuringTheDelivery) {
    RecordingSinkPtr a = makeSink("a", journal);
    RecordingSinkPtr b = makeSink("b", journal);
    source->addSink(a);
    source->addSink(b);
    a->onEvent = [&](const std::string& kind) {
        if (kind == "event") source->removeSink(a);
    };
    journal.clear();
    raise();
    raise();
    EXPECT_THAT(journal, ElementsAre("a:event", "a:detached", "b:event", "b:event"));
}

// b still hears the event it was removed during, so delivery runs over the list as it was when
// that delivery began. From the second raise on, b hears nothing.
TEST_F(EventSourceTest, SinkRemovedDuringDeliveryStillHearsThatEvent) {
    RecordingSinkPtr a = makeSink("a", journal);
    RecordingSinkPtr b = makeSink("b", journal);
    source->addSink(a);
    source->addSink(b);
    a->onEvent = [&](const std::string& kind) {
        if (kind == "event") source->removeSink(b);
    };
    journal.clear();
    raise();
    raise();
    EXPECT_THAT(journal, ElementsAre("a:event", "b:detached", "b:event", "a:event"));
}

// The lastSource check makes the add happen once. late is attached during the first raise but
// hears only the second.
TEST_F(EventSourceTest, SinkAddedDuringDeliveryHearsFromTheNextEventOn) {
    RecordingSinkPtr a = makeSink("a", journal);
    RecordingSinkPtr late = makeSink("late", journal);
    source->addSink(a);
    a->onEvent = [&](const std::string& kind) {
        if (kind == "event" && !late->lastSource) source->addSink(late);
    };
    journal.clear();
    raise();
    raise();
    EXPECT_THAT(journal, ElementsAre("a:event", "late:attached", "a:event", "late:event"));
}

// A sink not owned by a shared_ptr cannot be held weakly, so both calls throw bad_weak_ptr before
// changing the list or sending anything.
TEST_F(EventSourceTest, SinkWithoutSharedOwnerIsRefusedAndNothingIsAdded) {
    eventtest::RecordingSink loose("loose", journal);
    EXPECT_THROW(source->addSink(&loose), boost::bad_weak_ptr);
    EXPECT_THROW(source->removeSink(&loose), boost::bad_weak_ptr);
    EXPECT_EQ(0u, source->entryCount());
    EXPECT_THAT(journal, IsEmpty());
}

// A null sink in either form throws invalid_argument and adds nothing.
TEST_F(EventSourceTest, NullSinkIsAClearErrorNotACrash) {
    EXPECT_THROW(source->addSink(static_cast<FB::PluginEventSink*>(nullptr)), std::invalid_argument);
    EXPECT_THROW(source->addSink(boost::shared_ptr<FB::PluginEventSink>()), std::invalid_argument);
    EXPECT_THROW(source->removeSink(static_cast<FB::PluginEventSink*>(nullptr)), std::invalid_argument);
    EXPECT_EQ(0u, source->entryCount());
}

// An empty shared_ptr removes no sink but still sweeps the expired entry, and it sends no detached
// event.
TEST_F(EventSourceTest, RemovingAnEmptySinkOnlyPurgesDeadEntries) {
    RecordingSinkPtr a = makeSink("a", journal);
    RecordingSinkPtr dead = makeSink("dead", journal);
    source->addSink(a);
    source->addSink(dead);
    dead.reset();
    journal.clear();
    source->removeSink(boost::shared_ptr<FB::PluginEventSink>());
    EXPECT_EQ(1u, source->entryCount());
    EXPECT_THAT(journal, IsEmpty());
}

// The exception ends delivery, so b never hears the event, and both entries remain.
TEST_F(EventSourceTest, SinkExceptionReachesTheRaiserAndReleasesTheLock) {
    RecordingSinkPtr a = makeSink("a", journal);
    RecordingSinkPtr b = makeSink("b", journal);
    source->addSink(a);
    source->addSink(b);
    a->onEvent = [](const std::string& kind) {
        if (kind == "event") throw std::runtime_error("sink failed");
    };
    journal.clear();
    EXPECT_THROW(raise(), std::runtime_error);
    EXPECT_THAT(journal, ElementsAre("a:event"));
    EXPECT_EQ(2u, source->entryCount());

    // Another thread can take the source's lock: it was not left held.
    a->onEvent = nullptr;
    // The mutex is recursive, so only another thread shows whether the throw left it locked. The
    // ten-second wait turns a hang into a failure.
    std::future<bool> other = std::async(std::launch::async, [&] { return raise(); });
    ASSERT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(10)));
    EXPECT_FALSE(other.get());
}

// Destroying the source does not detach its sinks; the journal ends at the attached event.
TEST_F(EventSourceTest, DestroyingTheSourceSendsNoDetachedEvent) {
    RecordingSinkPtr a = makeSink("a", journal);
    source->addSink(a);
    source.reset();
    EXPECT_THAT(journal, ElementsAre("a:attached"));
}

// A sink may hold the last reference to its source and let it go while the
// source is calling it; the source must survive to the end of that call.
TEST_F(EventSourceTest, SourceDroppedByItsSinkDuringDeliveryOutlivesTheDelivery) {
    // In each case the sink drops the test's only strong reference from inside a call, either on
    // the event or on its detached event.
    struct Case {
        const char* name;
        const char* dropOn;
    };
    const Case cases[] = {{"notification", "event"}, {"removal", "detached"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boost::shared_ptr<TestSource> held = boost::make_shared<TestSource>();
        boost::weak_ptr<TestSource> watch = held;
        RecordingSinkPtr owner = makeSink("owner", journal);
        held->addSink(owner);
        const std::string dropOn = c.dropOn;
        owner->onEvent = [&](const std::string& kind) {
            if (kind == dropOn) held.reset();
        };
        // A raw pointer is kept so that the call can be made on a source the test no longer owns.
        // watch expiring afterwards shows the source lived to the end of the call and was then
        // destroyed.
        TestSource* raw = watch.lock().get();
        if (dropOn == "event") {
            FB::MouseMoveEvent evt(0, 0);
            raw->notifySinks(&evt);
        } else {
            raw->removeSink(owner);
        }
        EXPECT_TRUE(watch.expired());
    }
}

}  // namespace
