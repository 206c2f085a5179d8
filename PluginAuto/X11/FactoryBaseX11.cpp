// The factory's platform operations. The X11 plug-in object and its GTK
// window are not part of the library yet: the factory makes neither, and
// NPP_New refuses every instance.
#include "PluginCore/FactoryBase.h"

namespace FB {

boost::shared_ptr<Npapi::NpapiPlugin> FactoryBase::makeNpapiPlugin(const boost::shared_ptr<Npapi::NpapiBrowserHost>&,
                                                                   const std::string&) {
    return boost::shared_ptr<Npapi::NpapiPlugin>();
}

PluginWindowX11* FactoryBase::makeWindowX11(const WindowContextX11&) { return nullptr; }

}  // namespace FB
