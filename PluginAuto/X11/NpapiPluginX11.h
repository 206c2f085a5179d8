#pragma once
// FB::Npapi::NpapiPluginX11: the NPAPI plug-in object on X11, the one the
// factory makes. It tells the browser that it needs XEmbed and, on each
// NPP_SetWindow, makes, updates, replaces or removes its GTK window on the
// browser's socket, attaching the plug-in core to it.
//
// Owned by the instance data; owns its window, whose widgets go with it.
// Main thread only. SetWindow refuses (NPERR_GENERIC_ERROR) a browser without
// XEmbed and a socket id that names no window, keeping the window it has; it
// raises what the core's attachment raises (the allowed-site check's script
// error); the window stays made and attached then.
#include "NpapiCore/NpapiPlugin.h"

#include <memory>
#include <string>

namespace FB {

class PluginWindowX11;

namespace Npapi {

class NpapiPluginX11 : public NpapiPlugin {
public:
    NpapiPluginX11(const boost::shared_ptr<NpapiBrowserHost>& host, const std::string& mimeType);
    ~NpapiPluginX11() override;

    NPError SetWindow(NPWindow* window) override;
    NPError GetValue(NPPVariable variable, void* value) override;

    PluginWindowX11* window() const { return m_window.get(); }

private:
    void dropWindow();

    std::unique_ptr<PluginWindowX11> m_window;
};

boost::shared_ptr<NpapiPlugin> makeNpapiPluginX11(const boost::shared_ptr<NpapiBrowserHost>& host,
                                                  const std::string& mimeType);

}  // namespace Npapi
}  // namespace FB
