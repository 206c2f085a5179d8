// The five functions a browser looks up by name in the library. Nothing may
// unwind out of them into the browser.
#include "NpapiCore/NpapiPluginModule.h"
#include "NpapiCore/PluginVariable.h"
#include "PluginCore/PluginInfo.h"
#include "ScriptingCore/Logging.h"
#include "npapi/Npapi.h"

#include <new>

#define NPAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace FB {
namespace Npapi {

// Runs first in NP_Initialize; nothing to do on this platform.
void preInitHook() {}

}  // namespace Npapi
}  // namespace FB

using FB::Npapi::NpapiPluginModule;

NPAPI_EXPORT const char* NP_GetPluginVersion() { return "2.2.42.5"; }

NPAPI_EXPORT const char* NP_GetMIMEDescription() { return FB::pluginMimeDescription; }

// The first argument is reserved (browsers pass NULL): it is never read as
// an instance. The variable is read as the number the browser passed.
NPAPI_EXPORT NPError NP_GetValue(void*, NPPVariable variable, void* value) {
    try {
        return FB::Npapi::pluginValueWithoutInstance(FB::Npapi::variableNumber(variable), value);
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
}

NPAPI_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs) {
    if (!browserFuncs || !pluginFuncs) return NPERR_INVALID_FUNCTABLE_ERROR;
    try {
        FB::Npapi::preInitHook();
        const FB::Npapi::NpapiPluginModulePtr module = NpapiPluginModule::obtainModule(nullptr);
        module->fillPluginFuncTable(pluginFuncs);
        module->takeBrowserFuncTable(browserFuncs);
        FB::logInfo("NPAPI", "Initialization done", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        return NPERR_NO_ERROR;
    } catch (const std::bad_alloc&) {
        return NPERR_OUT_OF_MEMORY_ERROR;
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
}

NPAPI_EXPORT NPError NP_Shutdown() {
    try {
        FB::logInfo("NPAPI", "", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        NpapiPluginModule::dropModule(nullptr);
    } catch (...) {
        // Shut down as far as it went; the browser unloads the library next.
    }
    return NPERR_NO_ERROR;
}
