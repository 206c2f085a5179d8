#pragma once

namespace FB {

// Root of every plug-in event. Events are plain values built on the raiser's
// stack and valid only for the duration of the delivery; receivers tell the
// kind by the dynamic type, hence the virtual destructor and nothing else.
class PluginEvent {
public:
    virtual ~PluginEvent() {}
};

}  // namespace FB
