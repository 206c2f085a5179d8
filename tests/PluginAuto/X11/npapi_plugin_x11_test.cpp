// The X11 plug-in object through NPP_SetWindow, with real GtkSockets: the
// window is made once per socket, kept while the browser gives the same
// socket, replaced for a new one and dropped without one; the core is
// attached to whichever window is current.
#include "NpapiCore/npp_fixture.h"

#include "PluginAuto/X11/NpapiPluginX11.h"
#include "PluginAuto/X11/PluginWindowX11.h"

#include <chrono>

using namespace npptest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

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
    void* newSocket() {
        GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* socket = gtk_socket_new();
        gtk_container_add(GTK_CONTAINER(toplevel), socket);
        gtk_widget_show_all(toplevel);
        toplevels.push_back(toplevel);
        return reinterpret_cast<void*>(static_cast<uintptr_t>(gtk_socket_get_id(GTK_SOCKET(socket))));
    }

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

}  // namespace
