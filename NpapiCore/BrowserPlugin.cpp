#include "NpapiCore/BrowserPlugin.h"

#include "PluginCore/FactoryBase.h"

namespace FB {

namespace {

// The last path given; kept for the process.
std::string& storedPluginPath() {
    static std::string path;
    return path;
}

}  // namespace

BrowserPlugin::BrowserPlugin(const std::string& mimeType) : pluginCore(getPluginFactory()->newPluginCore(mimeType)) {}

BrowserPlugin::~BrowserPlugin() { pluginCore.reset(); }

void BrowserPlugin::storePluginPath(const std::string& path) {
    storedPluginPath() = path;
    pluginCore->setPluginFilePath(path);
}

}  // namespace FB
