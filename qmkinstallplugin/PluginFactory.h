#pragma once
// The application's factory: the one object through which the framework and
// the browser binding reach the plug-in (see getPluginFactory in
// PluginCore/FactoryBase.h). It makes a qmkinstallplugin for every instance
// and installs the crash handlers when the first NPAPI module of the process
// is made. Main thread.
#include "PluginCore/FactoryBase.h"

class PluginFactory : public FB::FactoryBase {
public:
    // A new qmkinstallplugin; the MIME type makes no difference.
    boost::shared_ptr<FB::PluginCore> newPluginCore(const std::string& mimeType) override;
    // Installs the crash handlers (again: no further effect).
    void initProcessWide() override;
    // Changes nothing: the crash handlers stay.
    void deinitProcessWide() override;
};
