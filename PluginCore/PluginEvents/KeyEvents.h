#pragma once
#include <cstdint>

#include "PluginCore/PluginEvent.h"

namespace FB {

// fbKey is the framework's key code, nativeKey the window system's own key
// value, modifiers the same bit set as for mouse events.
class KeyEvent : public PluginEvent {
public:
    KeyEvent(int32_t fb_key, int32_t native_key, int32_t mods = 0)
        : fbKey(fb_key), nativeKey(native_key), modifiers(mods) {}
    int32_t fbKey;
    int32_t nativeKey;
    int32_t modifiers;
};

class KeyDownEvent : public KeyEvent {
public:
    using KeyEvent::KeyEvent;
};

class KeyUpEvent : public KeyEvent {
public:
    using KeyEvent::KeyEvent;
};

}  // namespace FB
