// Sinks come and go on one thread while another raises events: the source's
// lock must keep its list whole, and every attach must be matched by one
// detach.
#include "PluginCore/PluginEventSource.h"

#include <atomic>
#include <thread>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "PluginCore/PluginEventSink.h"
#include "PluginCore/PluginEvents/AttachedEvent.h"
#include "PluginCore/PluginEvents/WindowEvents.h"

namespace {

// Kinds are counted separately, in atomics, because the changer thread sends attach and detach
// events while the raiser thread sends the others.
class CountingSink : public FB::PluginEventSink {
public:
    bool receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource*) override {
        if (dynamic_cast<FB::AttachedEvent*>(evt)) ++attached;
        else if (dynamic_cast<FB::DetachedEvent*>(evt)) ++detached;
        else ++events;
        return false;
    }
    std::atomic<int> attached{0}, detached{0}, events{0};
};

// Each round, the changer adds and removes flicker while the raiser delivers one ResizedEvent.
// steady hears every event, and flicker gets exactly one attached and one detached per round.
TEST(EventSourceThreads, SinksChangingWhileEventsAreRaised) {
    boost::shared_ptr<FB::PluginEventSource> source = boost::make_shared<FB::PluginEventSource>();
    boost::shared_ptr<CountingSink> steady = boost::make_shared<CountingSink>();
    boost::shared_ptr<CountingSink> flicker = boost::make_shared<CountingSink>();
    source->addSink(steady);

    const int rounds = 2000;
    std::thread changer([&] {
        for (int i = 0; i < rounds; ++i) {
            source->addSink(flicker);
            source->removeSink(flicker);
        }
    });
    std::thread raiser([&] {
        for (int i = 0; i < rounds; ++i) {
            FB::ResizedEvent evt;
            source->notifySinks(&evt);
        }
    });
    changer.join();
    raiser.join();

    // Only flicker's attach and detach counts are exact; how many ordinary events it hears depends
    // on how the two threads interleave.
    EXPECT_EQ(rounds, steady->events.load());
    EXPECT_EQ(rounds, flicker->attached.load());
    EXPECT_EQ(rounds, flicker->detached.load());
    EXPECT_LE(flicker->events.load(), rounds);
}

}  // namespace
