// The factory's platform operations for a build without the X11 binding
// (PluginAuto/), which defines them where its classes live. With no binding
// there is nothing to make: no plug-in object, no window.
#include "PluginCore/FactoryBase.h"

namespace FB {

boost::shared_ptr<Npapi::NpapiPlugin> FactoryBase::makeNpapiPlugin(const boost::shared_ptr<Npapi::NpapiBrowserHost>&,
                                                                   const std::string&) {
    return boost::shared_ptr<Npapi::NpapiPlugin>();
}

PluginWindowX11* FactoryBase::makeWindowX11(const WindowContextX11&) { return nullptr; }

}  // namespace FB
