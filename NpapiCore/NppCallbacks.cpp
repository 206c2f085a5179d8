// The plug-in's callbacks as the browser calls them. NPP_New builds an
// instance (host, plug-in object, the data in pdata), NPP_Destroy takes it
// down, and every other callback hands its call to the instance's plug-in
// object. Nothing may unwind into the browser from here.
#include "NpapiCore/NppInstanceData.h"
#include "NpapiCore/NpapiPluginModule.h"
#include "NpapiCore/PluginVariable.h"

#include "PluginCore/FactoryBase.h"
#include "PluginCore/PluginInfo.h"
#include "ScriptingCore/Logging.h"

#include <cstdio>
#include <exception>
#include <new>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>

namespace FB {
namespace Npapi {

namespace {

const char* const kCategory = "NPAPI";

NppInstanceData* dataOf(NPP instance) { return instance ? static_cast<NppInstanceData*>(instance->pdata) : nullptr; }

std::string pointerText(const void* pointer) {
    std::ostringstream text;
    text << pointer;
    return text.str();
}

#define NPP_INFO(message) logInfo(kCategory, message, __FILE__, __LINE__, __PRETTY_FUNCTION__)
#define NPP_TRACE(message) logTrace(kCategory, message, __FILE__, __LINE__, __PRETTY_FUNCTION__)

// The texts live for the whole process: the browser keeps the addresses.
const std::string& pluginNameText() {
    static const std::string name = FactoryBase::pluginName();
    return name;
}

const std::string& pluginDescriptionText() {
    static const std::string description = FactoryBase::pluginDescription();
    return description;
}

// Decided at the first NPP_New of the process: a browser whose table is
// older than main-thread calls gets none handed to it, also later.
void forgetAsyncCallOnOldBrowser(NpapiPluginModule& module) {
    static const bool oldBrowser = module.browserFuncTable().version < kBrowserVersionAsyncCall;
    if (oldBrowser) module.forgetAsyncCall();
}

// What the browser learns of a failure it cannot be spared: the text on
// standard output.
void report(const std::exception& e) { std::puts(e.what()); }

// Takes down whatever a failed NPP_New made: the browser sends no
// NPP_Destroy for it.
void abandonInstance(NPP instance, NppInstanceData* data, const NpapiBrowserHostPtr& host,
                     const NpapiPluginPtr& plugin) {
    if (data && instance->pdata == data) instance->pdata = nullptr;
    delete data;
    try {
        if (host) host->shutDownHost();
        if (plugin) plugin->stopInstance();
        if (host) host->releaseStreams();
    } catch (...) {
        // Nothing more can be undone.
    }
}

// Runs a callback body; a failure becomes `failed`.
template <typename Result, typename Body>
Result guarded(Result failed, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        report(e);
    } catch (...) {
    }
    return failed;
}

}  // namespace

NPError pluginValueWithoutInstance(int32_t variable, void* value) {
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

boost::shared_ptr<NpapiPlugin> NpapiPluginModule::pluginFromInstance(NPP instance) {
    NppInstanceData* data = dataOf(instance);
    return data ? data->plugin : NpapiPluginPtr();
}

NPError NpapiPluginModule::NPP_New(NPMIMEType pluginType, NPP instance, uint16_t, int16_t argc, char* argn[],
                                   char* argv[], NPSavedData*) {
    NppInstanceData* data = nullptr;
    NpapiBrowserHostPtr host;
    NpapiPluginPtr plugin;
    NPError failure = NPERR_GENERIC_ERROR;
    try {
        NPP_INFO("NPP_New: " + pointerText(instance));
        if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
        const NpapiPluginModulePtr module = obtainModule(nullptr);
        forgetAsyncCallOnOldBrowser(*module);
        try {
            host = boost::make_shared<NpapiBrowserHost>(module, instance);
        } catch (...) {
            return NPERR_OUT_OF_MEMORY_ERROR;
        }
        host->adoptBrowserFuncs(module->browserFuncTable());
        const std::string mimeType = pluginType ? pluginType : "";
        plugin = getPluginFactory()->makeNpapiPlugin(host, mimeType);
        if (!plugin) {
            abandonInstance(instance, nullptr, host, plugin);
            return NPERR_OUT_OF_MEMORY_ERROR;
        }
        data = new NppInstanceData{host, plugin};
        instance->pdata = data;
        plugin->initInstance(pluginType, argc, argn, argv);
        return NPERR_NO_ERROR;
    } catch (const PluginCreateError& e) {
        report(e);
        failure = NPERR_INCOMPATIBLE_VERSION_ERROR;
    } catch (const std::bad_alloc& e) {
        report(e);
        failure = NPERR_OUT_OF_MEMORY_ERROR;
    } catch (const std::exception& e) {
        report(e);
    } catch (...) {
    }
    abandonInstance(instance, data, host, plugin);
    return failure;
}

NPError NpapiPluginModule::NPP_Destroy(NPP instance, NPSavedData**) {
    NppInstanceData* data = dataOf(instance);
    NPError result = NPERR_NO_ERROR;
    try {
        NPP_INFO("NPP_Destroy: " + pointerText(instance));
        if (!data) return NPERR_INVALID_INSTANCE_ERROR;
        const NpapiBrowserHostPtr host = data->host;
        const NpapiPluginPtr plugin = data->plugin;
        if (host) host->shutDownHost();
        if (plugin) plugin->stopInstance();
        if (host) host->releaseStreams();
    } catch (const std::exception& e) {
        report(e);
        result = NPERR_GENERIC_ERROR;
    } catch (...) {
        result = NPERR_GENERIC_ERROR;
    }
    // Whatever failed above, the browser's instance must not keep an
    // address that is about to be freed.
    instance->pdata = nullptr;
    try {
        delete data;
    } catch (...) {
        result = NPERR_GENERIC_ERROR;
    }
    return result;
}

NPError NpapiPluginModule::NPP_SetWindow(NPP instance, NPWindow* window) {
    return guarded<NPError>(NPERR_GENERIC_ERROR, [&] {
        NPP_TRACE(pointerText(instance));
        if (!dataOf(instance)) return NPERR_INVALID_INSTANCE_ERROR;
        if (!windowedModeAllowed()) return NPERR_NO_ERROR;
        const NpapiPluginPtr plugin = pluginFromInstance(instance);
        return plugin ? plugin->SetWindow(window) : NPERR_NO_ERROR;
    });
}

NPError NpapiPluginModule::NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                         uint16_t* stype) {
    return guarded<NPError>(NPERR_GENERIC_ERROR, [&] {
        NPP_INFO(pointerText(instance));
        if (!dataOf(instance)) return NPERR_INVALID_INSTANCE_ERROR;
        const NpapiPluginPtr plugin = pluginFromInstance(instance);
        return plugin ? plugin->NewStream(type, stream, seekable, stype) : NPERR_GENERIC_ERROR;
    });
}

NPError NpapiPluginModule::NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    return guarded<NPError>(NPERR_GENERIC_ERROR, [&] {
        NPP_INFO(pointerText(instance));
        if (!dataOf(instance)) return NPERR_INVALID_INSTANCE_ERROR;
        const NpapiPluginPtr plugin = pluginFromInstance(instance);
        return plugin ? plugin->DestroyStream(stream, reason) : NPERR_GENERIC_ERROR;
    });
}

void NpapiPluginModule::NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname) {
    guarded<int>(0, [&] {
        NPP_INFO(pointerText(instance));
        if (const NpapiPluginPtr plugin = pluginFromInstance(instance)) plugin->StreamAsFile(stream, fname);
        return 0;
    });
}

// Byte counts: without an instance or a plug-in the browser gets -1, which
// ends the stream, rather than a small count it would keep offering data to.
int32_t NpapiPluginModule::NPP_WriteReady(NPP instance, NPStream* stream) {
    return guarded<int32_t>(-1, [&] {
        NPP_INFO(pointerText(instance));
        const NpapiPluginPtr plugin = pluginFromInstance(instance);
        return plugin ? plugin->WriteReady(stream) : -1;
    });
}

int32_t NpapiPluginModule::NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer) {
    return guarded<int32_t>(-1, [&] {
        NPP_INFO(pointerText(instance));
        const NpapiPluginPtr plugin = pluginFromInstance(instance);
        return plugin ? plugin->Write(stream, offset, len, buffer) : -1;
    });
}

void NpapiPluginModule::NPP_Print(NPP instance, NPPrint* platformPrint) {
    guarded<int>(0, [&] {
        NPP_INFO(pointerText(instance));
        if (const NpapiPluginPtr plugin = pluginFromInstance(instance)) plugin->Print(platformPrint);
        return 0;
    });
}

int16_t NpapiPluginModule::NPP_HandleEvent(NPP instance, void* event) {
    return guarded<int16_t>(0, [&]() -> int16_t {
        NPP_TRACE(pointerText(instance));
        const NpapiPluginPtr plugin = pluginFromInstance(instance);
        return plugin ? plugin->HandleEvent(event) : 0;
    });
}

void NpapiPluginModule::NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
    guarded<int>(0, [&] {
        NPP_INFO(pointerText(instance));
        if (const NpapiPluginPtr plugin = pluginFromInstance(instance)) plugin->URLNotify(url, reason, notifyData);
        return 0;
    });
}

NPError NpapiPluginModule::NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
    const int32_t number = variableNumber(variable);
    return guarded<NPError>(NPERR_GENERIC_ERROR, [&] {
        NPP_TRACE(pointerText(instance));
        // Every answer is written through value, with an instance or without.
        if (!value) return NPERR_INVALID_PARAM;
        if (!dataOf(instance)) return pluginValueWithoutInstance(number, value);
        const NpapiPluginPtr plugin = pluginFromInstance(instance);
        if (!plugin) return NPERR_NO_ERROR;
        NPPVariable named;
        // A number that names no variable is one the plug-in does not know.
        if (!namedPluginVariable(number, named)) return NPERR_GENERIC_ERROR;
        return plugin->GetValue(named, value);
    });
}

NPError NpapiPluginModule::NPP_SetValue(NPP instance, NPNVariable variable, void* value) {
    const int32_t number = variableNumber(variable);
    return guarded<NPError>(NPERR_GENERIC_ERROR, [&] {
        NPP_TRACE(pointerText(instance) + "variable: " + std::to_string(number));
        if (!dataOf(instance)) return NPERR_INVALID_INSTANCE_ERROR;
        const NpapiPluginPtr plugin = pluginFromInstance(instance);
        if (!plugin) return NPERR_GENERIC_ERROR;
        NPNVariable named;
        // The plug-in object takes every variable and sets none; a number
        // that names no variable sets nothing either.
        if (!namedBrowserVariable(number, named)) return NPERR_NO_ERROR;
        return plugin->SetValue(named, value);
    });
}

}  // namespace Npapi
}  // namespace FB
