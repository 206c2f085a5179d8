// The X11 plug-in object through NPP_SetWindow, with real GtkSockets: the
// window is made once per socket, kept while the browser gives the same
// socket, replaced for a new one and dropped without one; the core is
// attached to whichever window is current. The plug and canvas go with
// their instance, and a socket that no longer exists gets no plug.
#include "NpapiCore/npp_fixture.h"

#include "PluginAuto/X11/NpapiPluginX11.h"
#include "PluginAuto/X11/PluginWindowX11.h"
#include "support/gtk_wait.h"

#include <chrono>
#include <vector>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <gdk/gdkx.h>

using namespace npptest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Widgets handed to trackWidget that GObject has not finalised yet.
int liveWidgets = 0;

void widgetFinalised(gpointer) { --liveWidgets; }

void trackWidget(GtkWidget* widget) {
    ++liveWidgets;
    g_object_set_data_full(G_OBJECT(widget), "test-live-widget", &liveWidgets, &widgetFinalised);
}

// What the socket holds: in one process GTK makes the plug its child.
GtkWidget* plugIn(GtkWidget* socket) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(socket));
    GtkWidget* plug = children ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    return plug;
}

// The desktop's top-level windows that this process made: the root's
// children (Xvfb runs no window manager that would reparent them) whose ids
// come from the id range of this process's X connection, GDK's, which the
// plug-in uses too. A plug without a socket is made there; windows that
// other test processes on the shared display make are not counted.
std::vector<Window> ownTopLevelWindows() {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(display));
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            if ((children[i] & ~Window(setup->resource_id_mask)) == setup->resource_id_base)
                found.push_back(children[i]);
        }
    }
    if (children) XFree(children);
    return found;
}

guint gtkTopLevelCount() {
    GList* list = gtk_window_list_toplevels();
    const guint count = g_list_length(list);
    g_list_free(list);
    return count;
}

class NpapiPluginX11Test : public NppTest {
protected:
    // Checked by each test: a failure in the suite's set-up would only mark
    // its tests skipped.
    void SetUp() override {
        int argc = 0;
        ASSERT_TRUE(gtk_init_check(&argc, nullptr)) << "no X display (run under xvfb-run)";
        NppTest::SetUp();
    }

    void TearDown() override {
        NppTest::TearDown();
        for (GtkWidget* w : toplevels) gtk_widget_destroy(w);
        while (gtk_events_pending()) gtk_main_iteration();
    }

    // A browser's socket in a window of its own.
    GtkWidget* newSocketWidget() {
        GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* socket = gtk_socket_new();
        gtk_container_add(GTK_CONTAINER(toplevel), socket);
        gtk_widget_show_all(toplevel);
        toplevels.push_back(toplevel);
        return socket;
    }

    static void* idOf(GtkWidget* socket) {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(gtk_socket_get_id(GTK_SOCKET(socket))));
    }

    void* newSocket() { return idOf(newSocketWidget()); }

    NPError setWindow(void* socket, uint32_t width, uint16_t clipBottom = 100) {
        NPWindow w{};
        w.window = socket;
        w.x = 10;
        w.y = 20;
        w.width = width;
        w.height = 100;
        w.clipRect = NPRect{0, 0, clipBottom, 300};
        return Module::NPP_SetWindow(npp(), &w);
    }

    FB::PluginWindowX11* window() {
        return static_cast<FB::Npapi::NpapiPluginX11*>(data()->plugin.get())->window();
    }

    std::vector<GtkWidget*> toplevels;
};

TEST_F(NpapiPluginX11Test, OneWindowPerSocketWithChangesReportedToTheCore) {
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    void* first = newSocket();
    ASSERT_EQ(NPERR_NO_ERROR, setWindow(first, 300));
    FB::PluginWindowX11* made = window();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, core()->currentWindow());
    EXPECT_EQ(300, made->width());
    ASSERT_EQ(NPERR_NO_ERROR, setWindow(first, 300));
    EXPECT_EQ(made, window());
    EXPECT_THAT(core()->events, ElementsAre("attached"));
    setWindow(first, 301);
    setWindow(first, 301, 90);
    EXPECT_THAT(core()->events, ElementsAre("attached", "resized", "clip"));

    core()->events.clear();
    ASSERT_EQ(NPERR_NO_ERROR, setWindow(newSocket(), 300));
    EXPECT_NE(nullptr, window());
    EXPECT_THAT(core()->events, ElementsAre("detached", "attached"));

    core()->events.clear();
    ASSERT_EQ(NPERR_NO_ERROR, Module::NPP_SetWindow(npp(), nullptr));
    EXPECT_EQ(nullptr, window());
    EXPECT_EQ(nullptr, core()->currentWindow());
    EXPECT_THAT(core()->events, ElementsAre("detached"));
}

TEST_F(NpapiPluginX11Test, ABrowserWithoutXEmbedGetsNoWindow) {
    browser.supportsXEmbed = false;
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    EXPECT_EQ(NPERR_GENERIC_ERROR, setWindow(newSocket(), 300));
    EXPECT_EQ(nullptr, window());
    EXPECT_THAT(core()->events, IsEmpty());
}

// The allowed-site check runs on attachment; a refusal leaves the window
// made and attached, and the same socket later only updates it.
TEST_F(NpapiPluginX11Test, ARefusedAttachmentIsReportedAndTheInstanceStaysUsable) {
    testFactory()->prepare = [](RecordingCore& c) { c.failAttach = true; };
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    void* socket = newSocket();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(NPERR_GENERIC_ERROR, setWindow(socket, 300));
    EXPECT_EQ("attach refused\n", ::testing::internal::GetCapturedStdout());
    ASSERT_NE(nullptr, window());
    EXPECT_EQ(NPERR_NO_ERROR, setWindow(socket, 250));
    EXPECT_EQ(250, window()->width());
    NPObject* object = nullptr;
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_GetValue(npp(), NPPVpluginScriptableNPObject, &object));
    ASSERT_NE(nullptr, object);
    browser.release(object);
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_Destroy(npp(), nullptr));
}

// A browser that keeps its socket after NPP_Destroy: each instance's plug
// and canvas go with the instance, so the socket is empty again and no
// widgets pile up over many instances.
TEST_F(NpapiPluginX11Test, InstancesInTurnInOneKeptSocketLeaveNoWidgetsBehind) {
    GtkWidget* socket = newSocketWidget();
    g_signal_connect(socket, "plug-removed", G_CALLBACK(+[](GtkSocket*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    liveWidgets = 0;
    const guint gtkWindowsBefore = gtkTopLevelCount();
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(NPERR_NO_ERROR, newInstance()) << "instance " << i;
        ASSERT_EQ(NPERR_NO_ERROR, setWindow(idOf(socket), 300)) << "instance " << i;
        ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return plugIn(socket) != nullptr; })) << "instance " << i;
        ASSERT_EQ(window()->plugWidget(), plugIn(socket)) << "instance " << i;
        trackWidget(window()->plugWidget());
        trackWidget(window()->canvasWidget());
        ASSERT_EQ(NPERR_NO_ERROR, Module::NPP_Destroy(npp(), nullptr)) << "instance " << i;
        ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return plugIn(socket) == nullptr && liveWidgets == 0; }))
            << "instance " << i << ": plug left in the socket: " << (plugIn(socket) != nullptr)
            << ", live widgets: " << liveWidgets;
    }
    EXPECT_EQ(nullptr, gtk_socket_get_plug_window(GTK_SOCKET(socket)));
    EXPECT_EQ(gtkWindowsBefore, gtkTopLevelCount());
}

// The browser destroys its socket window, another client's, with the plug
// in it, and the main loop runs before the browser's next call: GDK tears
// the plug down then. After that the instance takes a new socket (the
// browser made a new one), or goes, as usual, and the process lives.
TEST_F(NpapiPluginX11Test, ASocketTheBrowserDestroyedBeforeItsNextCallLeavesTheInstanceUsable) {
    Display* otherClient = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(nullptr, otherClient);
    for (const bool newSocketNext : {true, false}) {
        ASSERT_EQ(NPERR_NO_ERROR, newInstance());
        const Window gone = XCreateSimpleWindow(otherClient, DefaultRootWindow(otherClient), 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(otherClient, gone);
        XSync(otherClient, False);
        ASSERT_EQ(NPERR_NO_ERROR, setWindow(reinterpret_cast<void*>(uintptr_t(gone)), 300));
        ASSERT_NE(nullptr, window()->plugWidget());
        gdk_flush();
        XDestroyWindow(otherClient, gone);
        XSync(otherClient, False);
        ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return window()->plugWidget() == nullptr; }));
        gdk_flush();  // the teardown's errors come back

        if (newSocketNext) {
            GtkWidget* socket = newSocketWidget();
            ASSERT_EQ(NPERR_NO_ERROR, setWindow(idOf(socket), 300));
            EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return plugIn(socket) == window()->plugWidget(); }))
                << "the new socket did not take the new plug";
        }
        EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_Destroy(npp(), nullptr));
        gdk_flush();
    }
    XCloseDisplay(otherClient);
}

// The browser destroyed the socket before NPP_SetWindow arrived: its id
// names no window any more. The call is refused, no plug turns up on the
// desktop, and the window the instance has stays as it was.
TEST_F(NpapiPluginX11Test, ASocketThatIsGoneIsRefusedAndNoWindowAppears) {
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    ASSERT_EQ(NPERR_NO_ERROR, setWindow(newSocket(), 300));
    FB::PluginWindowX11* current = window();
    ASSERT_NE(nullptr, current);

    GtkWidget* socket = newSocketWidget();
    void* gone = idOf(socket);
    gtk_widget_destroy(toplevels.back());
    toplevels.pop_back();
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
        return !gdk_window_lookup(static_cast<GdkNativeWindow>(reinterpret_cast<uintptr_t>(gone)));
    }));
    const std::vector<Window> windowsBefore = ownTopLevelWindows();
    const guint gtkWindowsBefore = gtkTopLevelCount();

    EXPECT_EQ(NPERR_GENERIC_ERROR, setWindow(gone, 300));
    while (gtk_events_pending()) gtk_main_iteration();
    EXPECT_EQ(windowsBefore, ownTopLevelWindows());
    EXPECT_EQ(gtkWindowsBefore, gtkTopLevelCount());
    EXPECT_EQ(current, window());
    EXPECT_EQ(current, core()->currentWindow());
    EXPECT_THAT(core()->events, ElementsAre("attached"));
}

}  // namespace
