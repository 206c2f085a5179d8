// The factory's platform operations: the X11 plug-in object and its window.
#include "PluginCore/FactoryBase.h"

#include "PluginAuto/X11/NpapiPluginX11.h"
#include "PluginAuto/X11/PluginWindowX11.h"

namespace FB {

boost::shared_ptr<Npapi::NpapiPlugin> FactoryBase::makeNpapiPlugin(const boost::shared_ptr<Npapi::NpapiBrowserHost>& host,
                                                                   const std::string& mimeType) {
    return Npapi::makeNpapiPluginX11(host, mimeType);
}

PluginWindowX11* FactoryBase::makeWindowX11(const WindowContextX11& context) { return makePluginWindowX11(context); }

}  // namespace FB
