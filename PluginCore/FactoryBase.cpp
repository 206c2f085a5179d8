/*
 * Gives the factory's optional hooks empty bodies and forwards name and description lookups to
 * PluginInfo's functions; the static forms pass the empty MIME type.
 */
#include "PluginCore/FactoryBase.h"

#include "PluginCore/PluginInfo.h"

namespace FB {

FactoryBase::~FactoryBase() {}

void FactoryBase::initProcessWide() {}

void FactoryBase::deinitProcessWide() {}

void FactoryBase::emptyHook() {}

int FactoryBase::fixedCode() { return 4; }

std::string FactoryBase::nameForMimeType(const std::string& mimeType) { return pluginDisplayName(mimeType); }

std::string FactoryBase::describeMimeType(const std::string& mimeType) {
    return pluginDescriptionFor(mimeType);
}

// The empty type stands for the plug-in as a whole.
std::string FactoryBase::pluginName() { return pluginDisplayName(""); }

std::string FactoryBase::pluginDescription() { return pluginDescriptionFor(""); }

}  // namespace FB
