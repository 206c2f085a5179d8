#pragma once
// The scriptable object a page sees: the root scripting object of every
// plug-in instance, with the five script methods "echo", "updatePlugin",
// "getVersion", "getErrorString" and "getMasterVersion". It owns the
// instance's update engine.
//
// Made by the plug-in core (through boost::make_shared) on the binding's
// first request and kept by it. Script methods run on the browser's main
// thread through FB::JSAPIAuto; the method wrappers raise
// FB::invalid_arguments for bad arguments before a method runs.
//
// The methods are open to any page except "updatePlugin", which first tests
// the page's current address as the window attachment does and raises
// FB::script_error "File corrupted. Try re-installing the plugin." on a page
// of another site (or one whose address cannot be read), running nothing.
#include <cstdint>
#include <string>

#include <boost/shared_array.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "PluginCore/HttpTypes.h"
#include "ScriptingCore/JSAPIAuto.h"
#include "common/qmkupdateAPI.h"
#include "talk/base/timing.h"

namespace FB {
class BrowserHost;
}

class qmkinstallplugin;

// Result texts by code: codes 0 to 33 have texts of their own; the last
// entry (34) is the text of every other code, negative ones included.
extern const std::string errorStringTable[35];

class qmkinstallpluginAPI : public FB::JSAPIAuto {
public:
    qmkinstallpluginAPI(const boost::weak_ptr<qmkinstallplugin>& plugin,
                        const boost::shared_ptr<FB::BrowserHost>& host);
    ~qmkinstallpluginAPI() override;

    // The instance that made this object; FB::script_error "The plugin is
    // invalid" once it is gone.
    boost::shared_ptr<qmkinstallplugin> ownerPlugin();

    // The script methods.
    FB::variant echo(const FB::variant& message);
    void updatePlugin(const std::string& url, const FB::JSObjectPtr& success, const FB::JSObjectPtr& failure,
                      const FB::JSObjectPtr& progress);
    std::string getVersion();
    std::string getErrorString(int code);
    std::string getMasterVersion();

    // The instance is going (main thread): the engine lets go of every page
    // function and starts nothing more.
    void instanceStopped();

    // Hand-ons to the engine.
    void forwardDownloadResult(bool success, const FB::HttpHeaderMap& headers,
                               const boost::shared_array<uint8_t>& data, size_t size, float percent, bool final);
    void forwardRunInstaller(std::string installerPath);

private:
    qmkupdateAPI engine;
    boost::weak_ptr<qmkinstallplugin> plugin;
    boost::shared_ptr<FB::BrowserHost> host;
    Timing clock;
};

// (a - b) * 10 / 1,000,000.
double scaledDifference(int64_t a, int64_t b);
