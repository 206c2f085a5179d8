#pragma once
#include <typeinfo>

#include "PluginCore/PluginEvent.h"
#include "PluginCore/PluginEventSource.h"

namespace FB {

// Reference cast between related classes: std::bad_cast when the object is
// not of the requested class (a null pointer counts as such).
template <class To, class From>
To& refDowncast(From& from) {
    return dynamic_cast<To&>(from);
}

template <class To, class From>
To& refDowncast(From* from) {
    if (!from) throw std::bad_cast();
    return dynamic_cast<To&>(*from);
}

// One entry of an event map: a sink's handler for one event class coming from
// one source class.
template <class Sink, class Event, class Source>
struct EventMapEntry {
    bool (Sink::*handler)(Event*, Source*);
};

template <class Sink, class Event, class Source>
EventMapEntry<Sink, Event, Source> onEvent(bool (Sink::*handler)(Event*, Source*)) {
    return EventMapEntry<Sink, Event, Source>{handler};
}

namespace detail {

template <class Obj, class Sink, class Event, class Source>
bool tryEventMapEntry(Obj* obj, PluginEvent* evt, PluginEventSource* src,
                      const EventMapEntry<Sink, Event, Source>& entry, bool& result) {
    Event* concrete = dynamic_cast<Event*>(evt);
    if (!concrete || !src || !dynamic_cast<Source*>(src)) return false;
    // Called through the member pointer, so a subclass's override runs.
    result = (static_cast<Sink*>(obj)->*entry.handler)(concrete, &refDowncast<Source>(*src));
    return true;
}

}  // namespace detail

// Tests the entries in the order given and hands the event and its source,
// as their concrete classes, to the first entry that matches both; returns
// that handler's result, or false (not consumed) when none matches.
//
//   return FB::dispatchEvent(this, evt, src,
//       FB::onEvent(&MySink::onAttached),     // bool onAttached(AttachedEvent*, PluginWindow*)
//       FB::onEvent(&MySink::onMouseDown));   // bool onMouseDown(MouseDownEvent*, PluginWindow*)
template <class Obj, class... Entries>
bool dispatchEvent(Obj* obj, PluginEvent* evt, PluginEventSource* src, const Entries&... entries) {
    bool result = false;
    (void)(detail::tryEventMapEntry(obj, evt, src, entries, result) || ...);
    return result;
}

}  // namespace FB
