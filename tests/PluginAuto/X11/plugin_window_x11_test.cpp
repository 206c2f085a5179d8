// The GTK2 plug-in window in a real GtkSocket under X: GDK events as the
// window's sinks see them, the key map, geometry updates, and the window's
// life beside its GTK widgets. GTK criticals fail the test.
#include "PluginAuto/X11/GdkKeyMap.h"
#include "PluginAuto/X11/PluginWindowX11.h"
#include "PluginCore/PluginEventSink.h"
#include "PluginCore/PluginEvents/KeyEvents.h"
#include "PluginCore/PluginEvents/MouseEvents.h"
#include "PluginCore/PluginEvents/WindowEvents.h"
#include "PluginCore/PluginEvents/X11Event.h"
#include "support/gtk_wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class EventRecorder : public FB::PluginEventSink {
public:
    bool receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource*) override {
        char t[128] = "";
        bool x11 = false;
        if (dynamic_cast<FB::X11Event*>(evt)) {
            std::snprintf(t, sizeof t, "x11");
            x11 = true;
        } else if (auto* e = dynamic_cast<FB::RefreshEvent*>(evt)) {
            std::snprintf(t, sizeof t, "refresh %d %d %d %d", e->area.top, e->area.left, e->area.bottom,
                          e->area.right);
        } else if (auto* e = dynamic_cast<FB::MouseDownEvent*>(evt)) {
            std::snprintf(t, sizeof t, "down b%d %d,%d m%d", e->buttonIndex, e->posX, e->posY, e->modifiers);
        } else if (auto* e = dynamic_cast<FB::MouseUpEvent*>(evt)) {
            std::snprintf(t, sizeof t, "up b%d %d,%d m%d", e->buttonIndex, e->posX, e->posY, e->modifiers);
        } else if (auto* e = dynamic_cast<FB::MouseDoubleClickEvent*>(evt)) {
            std::snprintf(t, sizeof t, "double b%d %d,%d m%d", e->buttonIndex, e->posX, e->posY, e->modifiers);
        } else if (auto* e = dynamic_cast<FB::MouseScrollEvent*>(evt)) {
            // A negative zero shows as "-0".
            std::snprintf(t, sizeof t, "scroll %d,%d m%d %+.1f %+.1f", e->posX, e->posY, e->modifiers, e->scrollX,
                          e->scrollY);
        } else if (auto* e = dynamic_cast<FB::MouseMoveEvent*>(evt)) {
            std::snprintf(t, sizeof t, "move %d,%d m%d", e->posX, e->posY, e->modifiers);
        } else if (auto* e = dynamic_cast<FB::KeyDownEvent*>(evt)) {
            std::snprintf(t, sizeof t, "keydown %d native %d m%d", e->fbKey, e->nativeKey, e->modifiers);
        } else if (auto* e = dynamic_cast<FB::KeyUpEvent*>(evt)) {
            std::snprintf(t, sizeof t, "keyup %d native %d m%d", e->fbKey, e->nativeKey, e->modifiers);
        } else if (auto* e = dynamic_cast<FB::FocusChangedEvent*>(evt)) {
            std::snprintf(t, sizeof t, "focus %d", e->focused ? 1 : 0);
        } else if (dynamic_cast<FB::ResizedEvent*>(evt)) {
            std::snprintf(t, sizeof t, "resized");
        } else if (dynamic_cast<FB::ClipChangedEvent*>(evt)) {
            std::snprintf(t, sizeof t, "clip");
        } else {
            return false;  // attached, detached
        }
        events.push_back(t);
        if (throwing) throw std::runtime_error("sink failed");
        return x11 ? consumeRaw : consumeTranslated;
    }
    std::vector<std::string> events;
    bool consumeRaw = false;
    bool consumeTranslated = false;
    bool throwing = false;
};

void failOnCritical(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
    ADD_FAILURE() << (domain ? domain : "") << ": " << message;
}

// A socket window that the browser, another X client, made and shows.
Window newBrowserSocket(Display* browser) {
    const Window socketWindow = XCreateSimpleWindow(browser, DefaultRootWindow(browser), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(browser, socketWindow);
    XSync(browser, False);
    return socketWindow;
}

FB::PluginWindowX11* windowIn(unsigned long socketId) {
    return FB::makePluginWindowX11(FB::WindowContextX11{uint32_t(socketId)});
}

// The window that holds a window, as the given connection sees it.
Window parentOf(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

// GDK's warning that a window of this process was destroyed by another
// client: expected where a test's browser destroys its socket.
void failOnCriticalButAGoneWindow(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
    if (!g_str_has_suffix(message, "unexpectedly destroyed")) failOnCritical(domain, level, message, data);
}

class PluginWindowX11Test : public ::testing::Test {
protected:
    // Checked by each test: a failure in the suite's set-up would only mark
    // its tests skipped.
    void SetUp() override {
        int argc = 0;
        ASSERT_TRUE(gtk_init_check(&argc, nullptr)) << "no X display (run under xvfb-run)";
        for (const char* domain : {"Gtk", "Gdk", "GLib-GObject", "GLib"})
            handlers.push_back({domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                                          &failOnCritical, nullptr)});
        toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        socket = gtk_socket_new();
        gtk_container_add(GTK_CONTAINER(toplevel), socket);
        gtk_widget_show_all(toplevel);
        window.reset(FB::makePluginWindowX11(FB::WindowContextX11{uint32_t(gtk_socket_get_id(GTK_SOCKET(socket)))}));
        recorder = boost::make_shared<EventRecorder>();
        window->addSink(recorder);
        // The embedding's own events (exposure, focus) come first; the
        // tests start after them.
        while (gtk_events_pending()) gtk_main_iteration();
        recorder->events.clear();
    }

    void TearDown() override {
        // The plug first: GTK2 complains about a socket destroyed with an
        // in-process plug still in it.
        if (window && window->plugWidget()) gtk_widget_destroy(window->plugWidget());
        window.reset();
        if (toplevel) gtk_widget_destroy(toplevel);
        while (gtk_events_pending()) gtk_main_iteration();
        for (auto& h : handlers) g_log_remove_handler(h.first, h.second);
    }

    gboolean send(GdkEvent& e) { return window->translateGdkEvent(window->canvasWidget(), &e); }

    std::vector<std::pair<const char*, guint>> handlers;
    GtkWidget* toplevel = nullptr;
    GtkWidget* socket = nullptr;
    std::unique_ptr<FB::PluginWindowX11> window;
    boost::shared_ptr<EventRecorder> recorder;
};

GdkEvent button(GdkEventType type, guint number, guint state, double x, double y) {
    GdkEvent e{};
    e.button.type = type;
    e.button.button = number;
    e.button.state = state;
    e.button.x = x;
    e.button.y = y;
    return e;
}

GdkEvent key(GdkEventType type, guint keyval) {
    GdkEvent e{};
    e.key.type = type;
    e.key.keyval = keyval;
    e.key.state = GDK_SHIFT_MASK;  // key events carry no modifiers
    return e;
}

GdkEvent scroll(GdkScrollDirection direction) {
    GdkEvent e{};
    e.scroll.type = GDK_SCROLL;
    e.scroll.direction = direction;
    e.scroll.x = 4.5;
    e.scroll.y = 7.2;
    e.scroll.state = GDK_MOD1_MASK | GDK_MOD4_MASK;
    return e;
}

struct EventCase {
    const char* name;
    GdkEvent event;
    const char* translated;  // nullptr: nothing beyond the raw event
};

GdkEvent expose() {
    GdkEvent e{};
    e.expose.type = GDK_EXPOSE;
    e.expose.area = GdkRectangle{5, 6, 10, 20};
    return e;
}

GdkEvent motion() {
    GdkEvent e{};
    e.motion.type = GDK_MOTION_NOTIFY;
    e.motion.x = 12.9;
    e.motion.y = -3.7;
    e.motion.state = GDK_SHIFT_MASK;
    return e;
}

GdkEvent focus(bool in) {
    GdkEvent e{};
    e.focus_change.type = GDK_FOCUS_CHANGE;
    e.focus_change.in = in;
    return e;
}

GdkEvent plain(GdkEventType type) {
    GdkEvent e{};
    e.type = type;
    return e;
}

TEST_F(PluginWindowX11Test, GdkEventsBecomeFrameworkEventsAfterTheRawOne) {
    const guint ctrlShift = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_BUTTON1_MASK;
    const EventCase cases[] = {
        {"expose", expose(), "refresh 6 5 26 15"},
        {"motion", motion(), "move 12,-3 m0"},
        {"right press", button(GDK_BUTTON_PRESS, 3, ctrlShift, 12.9, -3.7), "down b1 12,-3 m3"},
        {"double", button(GDK_2BUTTON_PRESS, 1, GDK_MOD1_MASK, 1, 2), "double b0 1,2 m4"},
        {"triple", button(GDK_3BUTTON_PRESS, 1, 0, 1, 2), nullptr},
        {"middle release", button(GDK_BUTTON_RELEASE, 2, 0, 3, 4), "up b2 3,4 m0"},
        {"button 8", button(GDK_BUTTON_PRESS, 8, 0, 3, 4), nullptr},
        {"F10 down", key(GDK_KEY_PRESS, 0xFFC7), "keydown 12 native 65479 m0"},
        {"a up", key(GDK_KEY_RELEASE, 0x61), "keyup 84 native 97 m0"},
        {"focus in", focus(true), "focus 1"},
        {"scroll up", scroll(GDK_SCROLL_UP), "scroll 4,7 m4 -0.0 +3.0"},
        {"scroll down", scroll(GDK_SCROLL_DOWN), "scroll 4,7 m4 -0.0 -3.0"},
        {"scroll left", scroll(GDK_SCROLL_LEFT), "scroll 4,7 m4 +3.0 -0.0"},
        {"scroll right", scroll(GDK_SCROLL_RIGHT), "scroll 4,7 m4 -3.0 -0.0"},
        {"enter", plain(GDK_ENTER_NOTIFY), nullptr},
    };
    for (const EventCase& c : cases) {
        recorder->events.clear();
        GdkEvent e = c.event;
        EXPECT_FALSE(send(e)) << c.name;
        if (c.translated)
            EXPECT_THAT(recorder->events, ElementsAre("x11", c.translated)) << c.name;
        else
            EXPECT_THAT(recorder->events, ElementsAre("x11")) << c.name;
    }
}

TEST_F(PluginWindowX11Test, SinksDecideWhatGtkSeesExceptForKeys) {
    recorder->consumeTranslated = true;
    GdkEvent press = button(GDK_BUTTON_PRESS, 1, 0, 1, 1);
    EXPECT_TRUE(send(press));
    GdkEvent down = key(GDK_KEY_PRESS, 0x20);
    EXPECT_FALSE(send(down));  // GTK goes on with the key whatever the sinks said

    recorder->consumeRaw = true;
    recorder->events.clear();
    EXPECT_TRUE(send(press));
    EXPECT_THAT(recorder->events, ElementsAre("x11"));
}

TEST_F(PluginWindowX11Test, TheEventHandlerLetsNoFailureIntoGtk) {
    recorder->throwing = true;
    GdkEvent press = button(GDK_BUTTON_PRESS, 1, 0, 1, 1);
    EXPECT_FALSE(FB::PluginWindowX11::onGtkEvent(window->canvasWidget(), &press, window.get()));
    EXPECT_FALSE(FB::PluginWindowX11::onGtkEvent(window->canvasWidget(), &press, nullptr));
}

TEST_F(PluginWindowX11Test, GeometryChangesAreReportedOnlyWhenSomethingChanged) {
    window->updatePosition(10, 20, 300, 200);
    window->updatePosition(10, 20, 300, 200);
    window->updateClipping(0, 0, 200, 300);
    window->updateClipping(0, 0, 200, 300);
    window->updatePosition(10, 20, 301, 200);
    EXPECT_THAT(recorder->events, ElementsAre("resized", "clip", "resized"));
    const FB::WindowRect pos = window->positionRect();
    EXPECT_EQ((std::vector<int32_t>{20, 10, 220, 311}), (std::vector<int32_t>{pos.top, pos.left, pos.bottom, pos.right}));
    const FB::WindowRect clip = window->clipRect();
    EXPECT_EQ((std::vector<int32_t>{0, 0, 200, 300}), (std::vector<int32_t>{clip.top, clip.left, clip.bottom, clip.right}));
    EXPECT_NE(0u, window->canvasXid());
}

// The window's widgets go with it, and the canvas (kept here by a reference
// of the test's) no longer calls it.
TEST_F(PluginWindowX11Test, DeletingTheWindowDestroysItsWidgets) {
    GtkWidget* canvas = window->canvasWidget();
    g_object_ref(canvas);
    GdkEvent e = focus(true);
    gboolean handled = TRUE;
    g_signal_emit_by_name(canvas, "event", &e, &handled);
    EXPECT_THAT(recorder->events, ElementsAre("x11", "focus 1"));
    // Cleared when GTK destroys the widget.
    GtkWidget* plug = window->plugWidget();
    GtkWidget* liveCanvas = canvas;
    g_object_add_weak_pointer(G_OBJECT(plug), reinterpret_cast<gpointer*>(&plug));
    g_object_add_weak_pointer(G_OBJECT(canvas), reinterpret_cast<gpointer*>(&liveCanvas));
    window.reset();
    EXPECT_EQ(nullptr, plug);
    EXPECT_EQ(nullptr, liveCanvas);
    recorder->events.clear();
    g_signal_emit_by_name(canvas, "event", &e, &handled);
    EXPECT_THAT(recorder->events, IsEmpty());
    if (plug) {
        g_object_remove_weak_pointer(G_OBJECT(plug), reinterpret_cast<gpointer*>(&plug));
        gtk_widget_destroy(plug);
    }
    if (liveCanvas) g_object_remove_weak_pointer(G_OBJECT(canvas), reinterpret_cast<gpointer*>(&liveCanvas));
    g_object_unref(canvas);
}

// The browser may destroy its socket, and GTK the plug and canvas with it,
// before the plug-in deletes its window.
TEST_F(PluginWindowX11Test, WidgetsDestroyedFirstAreLeftAlone) {
    gtk_widget_destroy(window->plugWidget());
    EXPECT_EQ(nullptr, window->plugWidget());
    EXPECT_EQ(nullptr, window->canvasWidget());
    EXPECT_EQ(nullptr, window->canvasGdkWindow());
    window->requestRedraw();
    window.reset();  // no disconnection from a widget that is gone
}

// The browser, another X client, destroys its socket window and the
// plug-in deletes its window (NPP_Destroy, or NPP_SetWindow with a new
// socket) before GTK has seen the DestroyNotify: the teardown's requests
// for the gone windows must not end the process through GDK's X error
// handler. Several times over, then the main loop takes the late events.
TEST_F(PluginWindowX11Test, ASocketTheBrowserDestroyedFirstIsLetGoQuietly) {
    Display* browser = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(nullptr, browser);
    for (int i = 0; i < 5; ++i) {
        const Window socketWindow = newBrowserSocket(browser);
        std::unique_ptr<FB::PluginWindowX11> embedded(windowIn(socketWindow));
        ASSERT_NE(nullptr, embedded->canvasGdkWindow()) << "the plug was not realised in the socket";
        gdk_flush();  // the plug's windows exist on the server before the socket goes
        XDestroyWindow(browser, socketWindow);
        XSync(browser, False);
        embedded.reset();
        gdk_flush();
    }
    while (gtk_events_pending()) gtk_main_iteration();
    XCloseDisplay(browser);
}

// The browser destroys its socket window, with the plug inside it, and the
// plug-in's process runs GTK's main loop before NPP_Destroy or
// NPP_SetWindow come, as it does between any two browser calls: GDK hears
// that the plug's X window is gone, and the plug is torn down then, before
// the window is deleted. That teardown's requests for the gone windows must
// not end the process either. Several rounds, then the next page's window
// in a new socket embeds as usual.
TEST_F(PluginWindowX11Test, ASocketTheBrowserDestroyedWhileGtkRanIsLetGoQuietly) {
    const guint gdkWarnings =
        g_log_set_handler("Gdk", G_LOG_LEVEL_WARNING, &failOnCriticalButAGoneWindow, nullptr);
    Display* browser = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(nullptr, browser);
    for (int i = 0; i < 5; ++i) {
        const Window socketWindow = newBrowserSocket(browser);
        std::unique_ptr<FB::PluginWindowX11> embedded(windowIn(socketWindow));
        auto drawn = boost::make_shared<EventRecorder>();
        embedded->addSink(drawn);
        // The plug is in the browser's socket, which shows it, as XEmbed
        // has it, and the canvas is drawn.
        gdk_flush();
        const Window plugWindow = gdk_x11_drawable_get_xid(gtk_widget_get_window(embedded->plugWidget()));
        ASSERT_EQ(socketWindow, parentOf(browser, plugWindow)) << "round " << i << ": the plug is not in the socket";
        XMapWindow(browser, plugWindow);
        XSync(browser, False);
        ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
            for (const std::string& e : drawn->events)
                if (e.rfind("refresh", 0) == 0) return true;
            return false;
        })) << "round " << i << ": the canvas was never exposed";
        // GTK is done painting what the mapping exposed: a socket destroyed
        // while GTK paints a window it has just mapped is a race of every
        // GTK client, not what this test is about.
        gdk_flush();
        while (gtk_events_pending()) gtk_main_iteration();

        XDestroyWindow(browser, socketWindow);
        XSync(browser, False);
        ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return embedded->plugWidget() == nullptr; }))
            << "round " << i << ": GDK never heard that the plug's window was gone";
        EXPECT_EQ(nullptr, embedded->canvasWidget());
        // Every reply and error of that teardown comes back.
        gdk_flush();
        embedded.reset();
    }
    XCloseDisplay(browser);

    GtkWidget* nextPage = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* nextSocket = gtk_socket_new();
    gtk_container_add(GTK_CONTAINER(nextPage), nextSocket);
    gtk_widget_show_all(nextPage);
    std::unique_ptr<FB::PluginWindowX11> next(windowIn(gtk_socket_get_id(GTK_SOCKET(nextSocket))));
    EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return gtk_plug_get_embedded(GTK_PLUG(next->plugWidget())); }))
        << "the next page's window was not embedded";
    EXPECT_NE(nullptr, next->canvasGdkWindow());
    next.reset();
    gtk_widget_destroy(nextPage);
    while (gtk_events_pending()) gtk_main_iteration();
    g_log_remove_handler("Gdk", gdkWarnings);
}

TEST(GdkKeyMap, ExactlyTheNamedKeysHaveCodes) {
    const std::pair<uint32_t, int32_t> samples[] = {
        {0x61, 84},     {0xFFC7, 12}, {0xFFBF, 22}, {0x20, 58},   {0xFFB0, 39}, {0xFFB9, 48},
        {0xFFC6, 32},   {0xFFD3, 25}, {0xFFE2, 56}, {0xFFEA, 1},  {0xFFFF, 7},  {0xFFAB, 0},
        {0xFFE6, 84},   {0xFFD4, 84}, {0x10FFE1, 84}};
    for (const auto& s : samples) EXPECT_EQ(s.second, FB::mapGdkKeyval(s.first)) << std::hex << s.first;

    size_t mapped = 0;
    std::set<int32_t> codes;
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const int32_t code = FB::mapGdkKeyval(v);
        if (code != FB::kUnknownKeyCode) {
            ++mapped;
            codes.insert(code);
        }
    }
    EXPECT_EQ(73u, mapped);
    for (int32_t never : {35, 36, 51, 73, 80, 83}) EXPECT_EQ(0u, codes.count(never)) << never;
}

}  // namespace
