#pragma once
// FB::PluginWindowX11: the plug-in's window on X11. A GtkPlug on the
// browser's XEmbed socket holds a GtkDrawingArea (the canvas); the canvas's
// GDK events become the framework's plug-in events for the window's sinks
// (the plug-in core while it is attached). It draws nothing itself.
//
// Made by the factory (makeWindowX11) for the X11 plug-in object, which owns
// and deletes it. The plug and canvas are the window's own: deleting the
// window destroys them, which takes the plug out of the browser's socket, so
// no widget outlives the instance. The window watches them weakly, and
// leaves them alone once they are gone first. The browser may destroy its
// socket, and the plug's X windows with it, at any time: the plug is then
// destroyed when GDK hears of it in the main loop (the plug's
// "destroy-event", which GTK's own handling would make fatal), or when the
// window is deleted before that. Either way the teardown's X errors are
// trapped and the gone windows let go quietly.
// A plug made for an id that is no window becomes a top-level window of its
// own: the plug-in object asks socketExists before it makes a window.
//
// Main thread only (the browser's, where GTK runs). No operation raises;
// the "event" handler lets no exception out into GTK.
#include "PluginCore/PluginWindow.h"

#include <cstdint>

#include <gtk/gtk.h>

namespace FB {

// The XEmbed socket the browser gives in NPWindow.window.
struct WindowContextX11 {
    uint32_t socketId;
};

class PluginWindowX11 : public PluginWindow {
public:
    explicit PluginWindowX11(const WindowContextX11& context);
    ~PluginWindowX11() override;

    // Whether the id names an existing window on GDK's display (the
    // browser's): false also without a display.
    static bool socketExists(uint32_t socketId);

    void requestRedraw() override;
    WindowRect positionRect() const override;
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    WindowRect clipRect() const override;

    uint32_t socketId() const { return m_socketId; }
    void setBrowserWindow(uint32_t id) { m_browserWindow = id; }

    void readPosition(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const;
    void readClipping(int32_t* top, int32_t* left, int32_t* bottom, int32_t* right) const;
    // Each sends ResizedEvent / ClipChangedEvent when a value changed.
    void updatePosition(int32_t x, int32_t y, int32_t width, int32_t height);
    void updateClipping(int32_t top, int32_t left, int32_t bottom, int32_t right);

    // NULL / 0 once GTK has destroyed the canvas.
    GdkWindow* canvasGdkWindow() const;
    uint32_t canvasXid() const;
    GtkWidget* plugWidget() const { return m_plug; }
    GtkWidget* canvasWidget() const { return m_canvas; }

    // The GDK event as the sinks see it: the raw X11Event first, then the
    // translated event. TRUE when GTK should stop handling it.
    gboolean translateGdkEvent(GtkWidget* widget, GdkEvent* event);
    // The canvas's "event" handler; user data is the window.
    static gboolean onGtkEvent(GtkWidget* widget, GdkEvent* event, gpointer userData);

private:
    gboolean translateButton(GtkWidget* widget, GdkEvent* event);
    gboolean translateScroll(const GdkEventScroll& scroll);

    uint32_t m_socketId;
    uint32_t m_browserWindow = 0;
    // Cleared by GObject when the widget is finalised.
    GtkWidget* m_plug = nullptr;
    GtkWidget* m_canvas = nullptr;
    bool m_hasFocus = false;
    int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    int32_t m_clipLeft = 0, m_clipRight = 0, m_clipTop = 0, m_clipBottom = 0;
    gulong m_eventHandler = 0;
};

PluginWindowX11* makePluginWindowX11(const WindowContextX11& context);

}  // namespace FB
