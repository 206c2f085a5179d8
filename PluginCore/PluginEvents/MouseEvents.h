#pragma once
#include <cstdint>

#include "PluginCore/PluginEvent.h"

namespace FB {

// Pointer position in window pixels (truncated toward zero) and the modifier
// bit set: 1 Shift, 2 Control, 4 Alt; 0 when the raiser does not report them.
class MouseEvent : public PluginEvent {
public:
    MouseEvent(int32_t x, int32_t y, int32_t mods = 0) : posX(x), posY(y), modifiers(mods) {}
    int32_t posX;
    int32_t posY;
    int32_t modifiers;
};

// Button index: 0 left, 1 right, 2 middle. Only its subclasses are raised.
class MouseButtonEvent : public MouseEvent {
public:
    MouseButtonEvent(int32_t button, int32_t x, int32_t y, int32_t mods = 0)
        : MouseEvent(x, y, mods), buttonIndex(button) {}
    int32_t buttonIndex;
};

class MouseDownEvent : public MouseButtonEvent {
public:
    using MouseButtonEvent::MouseButtonEvent;
};

class MouseUpEvent : public MouseButtonEvent {
public:
    using MouseButtonEvent::MouseButtonEvent;
};

class MouseDoubleClickEvent : public MouseButtonEvent {
public:
    using MouseButtonEvent::MouseButtonEvent;
};

class MouseMoveEvent : public MouseEvent {
public:
    using MouseEvent::MouseEvent;
};

// One scroll step: positive vertical is up, positive horizontal is left.
class MouseScrollEvent : public MouseEvent {
public:
    MouseScrollEvent(int32_t x, int32_t y, double dx, double dy, int32_t mods = 0)
        : MouseEvent(x, y, mods), scrollX(dx), scrollY(dy) {}
    double scrollX;
    double scrollY;
};

}  // namespace FB
