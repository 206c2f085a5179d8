/*
 * Tests of event-map dispatch. A sink's receiveEvent hands the event, its source and a list of
 * onEvent entries to FB::dispatchEvent. That function calls the first entry whose event class and
 * source class both match, and returns that handler's result, or false when no entry matches.
 * MapSink records each handler call as text, so a test can see which entry ran. DerivedMapSink
 * overrides one handler to show that the map calls handlers through the virtual table. The other
 * tests cover refDowncast and a window passing events to the sinks it has attached.
 */
#include "PluginCore/EventMap.h"

#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "PluginCore/PluginEventSink.h"
#include "PluginCore/PluginEvents/AttachedEvent.h"
#include "PluginCore/PluginEvents/KeyEvents.h"
#include "PluginCore/PluginEvents/MouseEvents.h"
#include "PluginCore/PluginWindow.h"
#include "fake_window.h"

namespace {

using eventtest::FakeWindow;

// Not a PluginWindow, so a handler that takes a PluginWindow never matches this source.
class OtherSource : public FB::PluginEventSource {};

// The mouse-button entry comes before the mouse-down one, so it wins for a
// mouse-down event; key-down is consumed, everything else is not.
class MapSink : public FB::PluginEventSink {
public:
    // dispatchEvent gets `this` so it can call the member-function entries on this sink, and the
    // matched handler's bool becomes the return value here.
    bool receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource* src) override {
        return FB::dispatchEvent(this, evt, src,
                                 FB::onEvent(&MapSink::onAttached),
                                 FB::onEvent(&MapSink::onButton),
                                 FB::onEvent(&MapSink::onMouseDown),
                                 FB::onEvent(&MapSink::onKeyDown));
    }
    // FakeWindow always answers 2 for width, so this entry always records "attached 2".
    virtual bool onAttached(FB::AttachedEvent*, FB::PluginWindow* w) {
        calls.push_back("attached " + std::to_string(w->width()));
        return false;
    }
    virtual bool onButton(FB::MouseButtonEvent* e, FB::PluginWindow*) {
        calls.push_back("button " + std::to_string(e->buttonIndex));
        return false;
    }
    virtual bool onMouseDown(FB::MouseDownEvent*, FB::PluginWindow*) {
        calls.push_back("down");
        return false;
    }
    virtual bool onKeyDown(FB::KeyDownEvent* e, FB::PluginWindow*) {
        calls.push_back("key " + std::to_string(e->fbKey));
        return true;
    }
    std::vector<std::string> calls;
};

class DerivedMapSink : public MapSink {
public:
    bool onButton(FB::MouseButtonEvent*, FB::PluginWindow*) override {
        calls.push_back("derived button");
        return true;
    }
};

// onMouseDown never runs here. The MouseDownEvent and the MouseUpEvent are both taken by the
// earlier onButton entry, which records the first constructor argument as buttonIndex: 1 for down
// and 2 for up.
TEST(EventMapTest, FirstMatchingEntryHandlesTheEvent) {
    FakeWindow window;
    MapSink sink;
    FB::MouseDownEvent down(1, 5, 6);
    FB::MouseUpEvent up(2, 5, 6);
    FB::KeyDownEvent key(42, 99);
    FB::KeyUpEvent keyUp(42, 99);
    FB::AttachedEvent attached;

    EXPECT_FALSE(sink.receiveEvent(&down, &window));
    EXPECT_FALSE(sink.receiveEvent(&up, &window));
    EXPECT_TRUE(sink.receiveEvent(&key, &window));
    EXPECT_FALSE(sink.receiveEvent(&keyUp, &window));  // no entry for it
    EXPECT_FALSE(sink.receiveEvent(&attached, &window));
    EXPECT_EQ((std::vector<std::string>{"button 1", "button 2", "key 42", "attached 2"}), sink.calls);
}

// Each call fails a different check. OtherSource is not a window, a null source matches no
// window-typed handler, and a null event matches no entry, so no handler runs.
TEST(EventMapTest, WrongSourceNullSourceOrNullEventMatchNothing) {
    OtherSource other;
    MapSink sink;
    FB::KeyDownEvent key(42, 99);
    EXPECT_FALSE(sink.receiveEvent(&key, &other));
    EXPECT_FALSE(sink.receiveEvent(&key, nullptr));
    FakeWindow window;
    EXPECT_FALSE(sink.receiveEvent(nullptr, &window));
    EXPECT_TRUE(sink.calls.empty());
}

// onButton is reached through the virtual call, so the derived override runs and its true becomes
// the result of receiveEvent.
TEST(EventMapTest, HandlersAreCalledThroughTheVirtualTable) {
    FakeWindow window;
    DerivedMapSink sink;
    FB::MouseDownEvent down(0, 0, 0);
    EXPECT_TRUE(sink.receiveEvent(&down, &window));
    EXPECT_EQ(std::vector<std::string>{"derived button"}, sink.calls);
}

// refDowncast accepts a reference or a pointer. It returns the same object when the class fits,
// and it throws std::bad_cast for a wrong class or a null pointer.
TEST(EventMapTest, RefDowncastRefusesTheWrongClass) {
    FakeWindow window;
    OtherSource other;
    FB::PluginEventSource& asSource = window;
    EXPECT_EQ(&window, &FB::refDowncast<FB::PluginWindow>(asSource));
    FB::PluginEventSource* otherPtr = &other;
    EXPECT_THROW(FB::refDowncast<FB::PluginWindow>(otherPtr), std::bad_cast);
    FB::PluginEventSource* none = nullptr;
    EXPECT_THROW(FB::refDowncast<FB::PluginWindow>(none), std::bad_cast);
}

// addSink first sends the sink an AttachedEvent, hence "attached 2" before "key 7". notifySinks
// returns true because onKeyDown consumes the key.
TEST(EventMapTest, WindowIsASourceOfItsSinks) {
    boost::shared_ptr<FakeWindow> window = boost::make_shared<FakeWindow>();
    boost::shared_ptr<MapSink> sink = boost::make_shared<MapSink>();
    window->addSink(sink);
    FB::KeyDownEvent key(7, 8);
    EXPECT_TRUE(window->notifySinks(&key));
    EXPECT_EQ((std::vector<std::string>{"attached 2", "key 7"}), sink->calls);
}

}  // namespace
