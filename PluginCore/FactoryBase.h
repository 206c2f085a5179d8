#pragma once
// The process-wide plug-in factory. The application derives its factory from
// it and hands it out through getPluginFactory; the framework and the browser
// binding reach the application only through that one object: its plug-in
// core, its process-wide start and end hooks, and the platform objects the
// binding makes (the NPAPI plug-in object, the X11 window).
//
// Main thread only.
#include <string>

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

namespace FB {

class PluginCore;
class PluginWindowX11;
struct WindowContextX11;

namespace Npapi {
class NpapiBrowserHost;
class NpapiPlugin;
}  // namespace Npapi

class FactoryBase : private boost::noncopyable {
public:
    virtual ~FactoryBase();

    // The application's plug-in core for an instance of this MIME type;
    // called by the browser-side plug-in object as it is made.
    virtual boost::shared_ptr<PluginCore> newPluginCore(const std::string& mimeType) = 0;
    // Run once when the first NPAPI module of the process is made, and when
    // the last one goes. Nothing here.
    virtual void initProcessWide();
    virtual void deinitProcessWide();

    // The X11 NPAPI plug-in object of an instance; empty when none could be
    // made. Defined by the X11 binding, which owns those classes.
    virtual boost::shared_ptr<Npapi::NpapiPlugin> makeNpapiPlugin(
        const boost::shared_ptr<Npapi::NpapiBrowserHost>& host, const std::string& mimeType);
    // Reserved; nothing calls them.
    virtual void emptyHook();
    virtual int fixedCode();
    // The plug-in window on the browser's XEmbed socket; the caller owns it.
    // Defined by the X11 binding.
    virtual PluginWindowX11* makeWindowX11(const WindowContextX11& context);

    // The plug-in's name and the description of a MIME type (see
    // PluginInfo.h).
    std::string nameForMimeType(const std::string& mimeType);
    std::string describeMimeType(const std::string& mimeType);
    // The same for the empty type, as the browser asks without an instance.
    static std::string pluginName();
    static std::string pluginDescription();
};

typedef boost::shared_ptr<FactoryBase> FactoryBasePtr;

}  // namespace FB

// The application's factory, made on first use and kept until unload.
boost::shared_ptr<FB::FactoryBase> getPluginFactory();
