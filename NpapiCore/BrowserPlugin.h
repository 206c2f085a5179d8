#pragma once
// FB::BrowserPlugin: the browser-side object of one plug-in instance,
// browser-neutral. It asks the factory for the application's plug-in core
// when it is made and owns that core until it goes.
//
// Owned by the browser binding's instance data. Main thread only. The
// constructor raises what the factory raises.
#include "PluginCore/PluginCore.h"

#include <string>

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

namespace FB {

class BrowserPlugin : private boost::noncopyable {
public:
    explicit BrowserPlugin(const std::string& mimeType);
    virtual ~BrowserPlugin();

    // The instance ends: the core leaves its window and runs its stop hook.
    virtual void stopInstance() = 0;
    // The plug-in file's path, for the core.
    virtual void storePluginPath(const std::string& path);

    const PluginCorePtr& core() const { return pluginCore; }

protected:
    PluginCorePtr pluginCore;
};

}  // namespace FB
