#include "PluginAuto/X11/PluginWindowX11.h"

#include "PluginAuto/X11/GdkKeyMap.h"
#include "PluginCore/PluginEvents/KeyEvents.h"
#include "PluginCore/PluginEvents/MouseEvents.h"
#include "PluginCore/PluginEvents/WindowEvents.h"
#include "PluginCore/PluginEvents/X11Event.h"
#include "ScriptingCore/Logging.h"

#include <cmath>

#include <gdk/gdkx.h>

namespace FB {

namespace {

const char* const kCategory = "FB.PluginWindowX11";

// Exposure, pointer motion and its hint, button press and release, key
// press and release, enter and leave, focus change, visibility, scroll.
const gint kCanvasEvents = 0x227F0E;

GdkColor blackBackground = {0, 0, 0, 0};

// GDK's buttons 1, 3, 2 are the framework's left (0), right (1), middle (2).
bool frameworkButton(guint gdkButton, int32_t* button) {
    switch (gdkButton) {
        case 1: *button = 0; return true;
        case 3: *button = 1; return true;
        case 2: *button = 2; return true;
        default: return false;
    }
}

int32_t modifiersOf(guint state) {
    int32_t mods = 0;
    if (state & GDK_SHIFT_MASK) mods |= 1;
    if (state & GDK_CONTROL_MASK) mods |= 2;
    if (state & GDK_MOD1_MASK) mods |= 4;
    return mods;
}

int32_t truncated(gdouble coordinate) { return static_cast<int32_t>(coordinate); }

// Destroys a widget whose X windows another client (the browser) may have
// destroyed already. The teardown's requests for windows that are gone then
// fail with BadWindow, which GDK's default handler treats as fatal: trap
// them, and flush so that they all come back inside the trap.
void destroyWithErrorsTrapped(GtkWidget* widget) {
    gdk_error_trap_push();
    gtk_widget_destroy(widget);
    gdk_flush();
    gdk_error_trap_pop();
}

// The plug's "destroy-event": the browser destroyed its socket, and the
// plug's X window with it, and GDK has heard of it in the main loop. GTK
// would destroy the plug itself, outside any trap; do it here instead, and
// stop GTK's own handling.
gboolean onPlugWindowGone(GtkWidget* plug, GdkEvent*, gpointer) {
    destroyWithErrorsTrapped(plug);
    return TRUE;
}

}  // namespace

PluginWindowX11::PluginWindowX11(const WindowContextX11& context) : m_socketId(context.socketId) {
    logInfo(kCategory, "Creating new PluginWindowX11", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    m_plug = gtk_plug_new(m_socketId);
    m_canvas = gtk_drawing_area_new();
    g_object_add_weak_pointer(G_OBJECT(m_plug), reinterpret_cast<gpointer*>(&m_plug));
    g_object_add_weak_pointer(G_OBJECT(m_canvas), reinterpret_cast<gpointer*>(&m_canvas));
    g_signal_connect_data(m_plug, "destroy-event", G_CALLBACK(&onPlugWindowGone), nullptr, nullptr,
                          GConnectFlags(0));
    GTK_WIDGET_SET_FLAGS(m_canvas, GTK_CAN_FOCUS);
    gtk_widget_add_events(m_canvas, kCanvasEvents);
    m_eventHandler = g_signal_connect_data(m_canvas, "event", G_CALLBACK(&PluginWindowX11::onGtkEvent), this,
                                           nullptr, GConnectFlags(0));
    gtk_widget_show(m_canvas);
    gtk_container_add(GTK_CONTAINER(m_plug), m_canvas);
    gtk_widget_show(m_plug);
    if (GdkWindow* canvasWindow = canvasGdkWindow()) {
        gdk_window_set_background(canvasWindow, &blackBackground);
        gdk_window_clear(canvasWindow);
    }
}

PluginWindowX11::~PluginWindowX11() {
    // The browser may have destroyed the socket, and with it the plug and
    // the canvas, already: then there is nothing left to disconnect from.
    // Otherwise the handler goes first, so that no event of the teardown
    // reaches a window being destroyed.
    if (m_canvas) {
        g_signal_handler_disconnect(m_canvas, m_eventHandler);
        g_object_remove_weak_pointer(G_OBJECT(m_canvas), reinterpret_cast<gpointer*>(&m_canvas));
    }
    if (m_plug) g_object_remove_weak_pointer(G_OBJECT(m_plug), reinterpret_cast<gpointer*>(&m_plug));
    logInfo(kCategory, "Destroying PluginWindowX11", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    // The plug takes the canvas with it and leaves the socket empty. The
    // browser may have destroyed its socket, with the plug's X windows,
    // before GTK has heard of it.
    if (m_plug) destroyWithErrorsTrapped(m_plug);
    else if (m_canvas) destroyWithErrorsTrapped(m_canvas);
}

bool PluginWindowX11::socketExists(uint32_t socketId) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || socketId == 0) return false;
    // BadWindow for an id that is no window is an X error, which GDK would
    // treat as fatal: trap it.
    XWindowAttributes attributes;
    gdk_error_trap_push();
    const Status found = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), socketId, &attributes);
    const gint error = gdk_error_trap_pop();
    return found != 0 && error == 0;
}

void PluginWindowX11::requestRedraw() {
    if (GdkWindow* canvasWindow = canvasGdkWindow()) gdk_window_invalidate_rect(canvasWindow, nullptr, TRUE);
}

WindowRect PluginWindowX11::positionRect() const { return WindowRect{m_y, m_x, m_y + m_height, m_x + m_width}; }

WindowRect PluginWindowX11::clipRect() const { return WindowRect{m_clipTop, m_clipLeft, m_clipBottom, m_clipRight}; }

void PluginWindowX11::readPosition(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const {
    *x = m_x;
    *y = m_y;
    *width = m_width;
    *height = m_height;
}

void PluginWindowX11::readClipping(int32_t* top, int32_t* left, int32_t* bottom, int32_t* right) const {
    *top = m_clipTop;
    *left = m_clipLeft;
    *bottom = m_clipBottom;
    *right = m_clipRight;
}

void PluginWindowX11::updatePosition(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (x == m_x && y == m_y && width == m_width && height == m_height) return;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    ResizedEvent evt;
    notifySinks(&evt);
}

void PluginWindowX11::updateClipping(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    if (top == m_clipTop && left == m_clipLeft && bottom == m_clipBottom && right == m_clipRight) return;
    m_clipTop = top;
    m_clipLeft = left;
    m_clipBottom = bottom;
    m_clipRight = right;
    ClipChangedEvent evt;
    notifySinks(&evt);
}

GdkWindow* PluginWindowX11::canvasGdkWindow() const { return m_canvas ? gtk_widget_get_window(m_canvas) : nullptr; }

uint32_t PluginWindowX11::canvasXid() const {
    GdkWindow* canvasWindow = canvasGdkWindow();
    return canvasWindow ? static_cast<uint32_t>(gdk_x11_drawable_get_xid(canvasWindow)) : 0;
}

gboolean PluginWindowX11::onGtkEvent(GtkWidget* widget, GdkEvent* event, gpointer userData) {
    if (!userData) return FALSE;
    try {
        return static_cast<PluginWindowX11*>(userData)->translateGdkEvent(widget, event);
    } catch (...) {
        // A sink's failure must not unwind through GTK's C frames.
        return FALSE;
    }
}

gboolean PluginWindowX11::translateGdkEvent(GtkWidget* widget, GdkEvent* event) {
    X11Event raw(widget, event);
    if (notifySinks(&raw)) return TRUE;

    switch (event->type) {
        case GDK_EXPOSE: {
            const GdkRectangle& a = event->expose.area;
            RefreshEvent evt(WindowRect{a.y, a.x, a.y + a.height, a.x + a.width});
            return notifySinks(&evt);
        }
        case GDK_MOTION_NOTIFY: {
            MouseMoveEvent evt(truncated(event->motion.x), truncated(event->motion.y));
            return notifySinks(&evt);
        }
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            return translateButton(widget, event);
        case GDK_KEY_PRESS: {
            KeyDownEvent evt(mapGdkKeyval(event->key.keyval), static_cast<int32_t>(event->key.keyval));
            notifySinks(&evt);
            return FALSE;  // GTK goes on with key events whatever the sinks said
        }
        case GDK_KEY_RELEASE: {
            KeyUpEvent evt(mapGdkKeyval(event->key.keyval), static_cast<int32_t>(event->key.keyval));
            notifySinks(&evt);
            return FALSE;
        }
        case GDK_FOCUS_CHANGE: {
            m_hasFocus = event->focus_change.in != 0;
            FocusChangedEvent evt(m_hasFocus);
            return notifySinks(&evt);
        }
        case GDK_SCROLL:
            return translateScroll(event->scroll);
        default:
            return FALSE;
    }
}

gboolean PluginWindowX11::translateButton(GtkWidget* widget, GdkEvent* event) {
    const GdkEventButton& b = event->button;
    int32_t button = 0;
    if (!frameworkButton(b.button, &button)) return FALSE;
    const int32_t x = truncated(b.x), y = truncated(b.y), mods = modifiersOf(b.state);
    switch (event->type) {
        case GDK_BUTTON_PRESS: {
            if (!m_hasFocus) gtk_widget_grab_focus(widget);
            MouseDownEvent evt(button, x, y, mods);
            return notifySinks(&evt);
        }
        case GDK_2BUTTON_PRESS: {
            MouseDoubleClickEvent evt(button, x, y, mods);
            return notifySinks(&evt);
        }
        default: {
            MouseUpEvent evt(button, x, y, mods);
            return notifySinks(&evt);
        }
    }
}

gboolean PluginWindowX11::translateScroll(const GdkEventScroll& scroll) {
    // Steps of 3; the zero component is a negative zero, as the browser's
    // own scrolling reports it.
    double dx = -0.0, dy = -0.0;
    switch (scroll.direction) {
        case GDK_SCROLL_UP: dy = 3.0; break;
        case GDK_SCROLL_DOWN: dy = -3.0; break;
        case GDK_SCROLL_LEFT: dx = 3.0; break;
        case GDK_SCROLL_RIGHT: dx = -3.0; break;
        default: break;
    }
    MouseScrollEvent evt(truncated(scroll.x), truncated(scroll.y), dx, dy, modifiersOf(scroll.state));
    return notifySinks(&evt);
}

PluginWindowX11* makePluginWindowX11(const WindowContextX11& context) { return new PluginWindowX11(context); }

}  // namespace FB
