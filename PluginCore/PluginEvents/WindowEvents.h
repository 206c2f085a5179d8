#pragma once
#include "PluginCore/PluginEvent.h"
#include "PluginCore/WindowRect.h"

namespace FB {

// The window gained (true) or lost (false) the keyboard focus.
class FocusChangedEvent : public PluginEvent {
public:
    explicit FocusChangedEvent(bool is_focused) : focused(is_focused) {}
    bool focused;
};

// The part of the window to repaint.
class RefreshEvent : public PluginEvent {
public:
    explicit RefreshEvent(const WindowRect& rect) : area(rect) {}
    WindowRect area;
};

// The window's position or size changed.
class ResizedEvent : public PluginEvent {};

// The window's clipping rectangle changed.
class ClipChangedEvent : public PluginEvent {};

}  // namespace FB
