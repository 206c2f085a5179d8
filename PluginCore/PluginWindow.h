#pragma once
#include <cstdint>

#include "PluginCore/PluginEventSource.h"
#include "PluginCore/WindowRect.h"

namespace FB {

// The abstract plug-in window: an event source (mouse, key, focus, refresh,
// resize, clip and raw window-system events) with a few queries. The
// platform binding implements it.
class PluginWindow : public PluginEventSource {
public:
    virtual ~PluginWindow() {}

    // Ask the window system to repaint the whole window.
    virtual void requestRedraw() = 0;
    // Position and size in the browser's coordinates, as the browser reports them.
    virtual WindowRect positionRect() const = 0;
    // Width and height in pixels as last given by the browser.
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // The clipping rectangle as last given by the browser.
    virtual WindowRect clipRect() const = 0;
};

}  // namespace FB
