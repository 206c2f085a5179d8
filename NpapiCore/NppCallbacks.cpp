// The plug-in's callbacks as the browser calls them. An instance carries no
// plug-in data of this library yet (NPP_New makes none), so every callback
// answers as NPAPI asks for an instance without it; NPP_GetValue answers the
// browser's questions about the plug-in itself.
#include "NpapiCore/NpapiPluginModule.h"

#include "PluginCore/FactoryBase.h"

#include <string>

namespace FB {
namespace Npapi {

namespace {

bool hasInstanceData(NPP instance) { return instance && instance->pdata; }

// The texts live for the whole process: the browser keeps the addresses.
const std::string& pluginNameText() {
    static const std::string name = FactoryBase::pluginName();
    return name;
}

const std::string& pluginDescriptionText() {
    static const std::string description = FactoryBase::pluginDescription();
    return description;
}

}  // namespace

NPError pluginValueWithoutInstance(NPPVariable variable, void* value) {
    if (!value) return NPERR_INVALID_PARAM;
    switch (variable) {
        case NPPVpluginNameString:
            *static_cast<const char**>(value) = pluginNameText().c_str();
            return NPERR_NO_ERROR;
        case NPPVpluginDescriptionString:
            *static_cast<const char**>(value) = pluginDescriptionText().c_str();
            return NPERR_NO_ERROR;
        default: return NPERR_GENERIC_ERROR;
    }
}

NPError NpapiPluginModule::NPP_New(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    return NPERR_GENERIC_ERROR;  // no plug-in object can be made for it
}

NPError NpapiPluginModule::NPP_Destroy(NPP instance, NPSavedData**) {
    return hasInstanceData(instance) ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError NpapiPluginModule::NPP_SetWindow(NPP instance, NPWindow*) {
    return hasInstanceData(instance) ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError NpapiPluginModule::NPP_NewStream(NPP instance, NPMIMEType, NPStream*, NPBool, uint16_t*) {
    return hasInstanceData(instance) ? NPERR_GENERIC_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError NpapiPluginModule::NPP_DestroyStream(NPP instance, NPStream*, NPReason) {
    return hasInstanceData(instance) ? NPERR_GENERIC_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

void NpapiPluginModule::NPP_StreamAsFile(NPP, NPStream*, const char*) {}

int32_t NpapiPluginModule::NPP_WriteReady(NPP instance, NPStream*) {
    return hasInstanceData(instance) ? NPERR_GENERIC_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

int32_t NpapiPluginModule::NPP_Write(NPP instance, NPStream*, int32_t, int32_t, void*) {
    return hasInstanceData(instance) ? NPERR_GENERIC_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

void NpapiPluginModule::NPP_Print(NPP, NPPrint*) {}

int16_t NpapiPluginModule::NPP_HandleEvent(NPP, void*) { return 0; }

void NpapiPluginModule::NPP_URLNotify(NPP, const char*, NPReason, void*) {}

NPError NpapiPluginModule::NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
    if (!hasInstanceData(instance)) return pluginValueWithoutInstance(variable, value);
    return NPERR_NO_ERROR;
}

NPError NpapiPluginModule::NPP_SetValue(NPP instance, NPNVariable, void*) {
    return hasInstanceData(instance) ? NPERR_GENERIC_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

}  // namespace Npapi
}  // namespace FB
