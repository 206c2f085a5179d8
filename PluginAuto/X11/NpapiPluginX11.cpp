/*
 * The X11 NPAPI plug-in object answers NPPVpluginNeedsXEmbed itself and, on each SetWindow, keeps,
 * replaces or drops its PluginWindowX11. A new window comes from the plug-in factory, gets the
 * NPWindow's position and clipping, and is then handed to the core. dropWindow clears the core's
 * window before deleting it.
 */
#include "PluginAuto/X11/NpapiPluginX11.h"

#include "NpapiCore/NpapiBrowserHost.h"
#include "PluginAuto/X11/PluginWindowX11.h"
#include "PluginCore/FactoryBase.h"
#include "ScriptingCore/Logging.h"

#include <dlfcn.h>

#include <boost/make_shared.hpp>

// Declared here so that dladdr has the address of a function inside this library to look up.
extern "C" NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);

namespace FB {
namespace Npapi {

namespace {

// The file this code was loaded from; empty when the loader cannot say.
const std::string& pluginFilePath() {
    // Computed once, on first use; dladdr maps the exported function's address back to the shared
    // object holding it, whose file name is the library's path.
    static const std::string path = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&NP_Initialize), &info) && info.dli_fname) return std::string(info.dli_fname);
        return std::string();
    }();
    return path;
}

}  // namespace

NpapiPluginX11::NpapiPluginX11(const boost::shared_ptr<NpapiBrowserHost>& host, const std::string& mimeType)
    : NpapiPlugin(host, mimeType) {
    PluginCore::setPlatform("X11", "NPAPI");
    storePluginPath(pluginFilePath());
}

NpapiPluginX11::~NpapiPluginX11() { m_window.reset(); }

void NpapiPluginX11::dropWindow() {
    if (!m_window) return;
    // The core lets go of the window before the window is deleted, so it never keeps a pointer to
    // a deleted window.
    pluginCore->ClearWindow();
    m_window.reset();
}

NPError NpapiPluginX11::GetValue(NPPVariable variable, void* value) {
    // Answered true here so the browser passes an XEmbed socket in NPWindow.window; every other
    // variable goes to the base class.
    if (variable == NPPVpluginNeedsXEmbed) {
        *static_cast<NPBool*>(value) = true;
        return NPERR_NO_ERROR;
    }
    return NpapiPlugin::GetValue(variable, value);
}

NPError NpapiPluginX11::SetWindow(NPWindow* w) {
    // A null NPWindow or null window handle takes the window away: the current one is detached and
    // deleted, and the call succeeds.
    if (!w || !w->window) {
        dropWindow();
        return NPERR_NO_ERROR;
    }
    // If the browser does not answer, xembed stays false and the call fails.
    NPBool xembed = false;
    host()->npnGetValue(NPNVSupportsXEmbedBool, &xembed);
    if (!xembed) {
        logError("FB.NpapiPluginX11", "XEmbed not supported! Cannot create pluginwindow!", __FILE__, __LINE__,
                 __PRETTY_FUNCTION__);
        return NPERR_GENERIC_ERROR;
    }
    // The handle carries the socket's X window id as a pointer-sized value; it is narrowed to the
    // 32 bits the window stores.
    const uint32_t socket = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w->window));
    const int32_t clipTop = w->clipRect.top, clipLeft = w->clipRect.left, clipBottom = w->clipRect.bottom,
                  clipRight = w->clipRect.right;
    // Same socket as the current window: only the geometry is passed on, and each update sends its
    // event only if a value changed; e.g. x moving from 10 to 20 with the clip unchanged sends one
    // ResizedEvent and no ClipChangedEvent.
    if (m_window && m_window->socketId() == socket) {
        m_window->updatePosition(w->x, w->y, static_cast<int32_t>(w->width), static_cast<int32_t>(w->height));
        m_window->updateClipping(clipTop, clipLeft, clipBottom, clipRight);
        return NPERR_NO_ERROR;
    }
    // A socket the browser destroyed before this call arrived: a plug made
    // for it would stand alone on the desktop. The window the instance has
    // stays as it is.
    if (!PluginWindowX11::socketExists(socket)) {
        logError("FB.NpapiPluginX11", "Socket window does not exist! Cannot create pluginwindow!", __FILE__,
                 __LINE__, __PRETTY_FUNCTION__);
        return NPERR_GENERIC_ERROR;
    }
    // The old window is dropped only after both checks pass, so a refused call leaves it in place.
    dropWindow();

    unsigned long browserWindow = 0;
    // browserWindow stays 0 if the browser does not answer.
    host()->npnGetValue(NPNVnetscapeWindow, &browserWindow);
    m_window.reset(getPluginFactory()->makeWindowX11(WindowContextX11{socket}));
    // The old window is already gone here, so a null result from the factory leaves the instance
    // with no window.
    if (!m_window) return NPERR_GENERIC_ERROR;
    m_window->setBrowserWindow(static_cast<uint32_t>(browserWindow));
    m_window->updatePosition(w->x, w->y, static_cast<int32_t>(w->width), static_cast<int32_t>(w->height));
    m_window->updateClipping(clipTop, clipLeft, clipBottom, clipRight);
    // Attached last, once position and clipping are set, so the core first sees the window with
    // its geometry in place.
    pluginCore->SetWindow(m_window.get());
    return NPERR_NO_ERROR;
}

boost::shared_ptr<NpapiPlugin> makeNpapiPluginX11(const boost::shared_ptr<NpapiBrowserHost>& host,
                                                  const std::string& mimeType) {
    return boost::make_shared<NpapiPluginX11>(host, mimeType);
}

}  // namespace Npapi
}  // namespace FB
