// The page calling the plug-in, and values crossing as NPVariants, in the
// tests' fake browser. Each pair runs side by side with its baseline:
// compare their times as a ratio.
//   - GetVersionThroughNPClass: "getVersion" through the invoke entry of the
//     plug-in's scriptable NPObject (identifier lookup, result conversion and
//     its release included) against FB::JSAPI::callMethod on the scriptable
//     object itself.
//   - ToNPVariant / FromNPVariant per scalar against a hand-written switch
//     doing the same conversion.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <boost/make_shared.hpp>

#include "NpapiCore/NPJavascriptObject.h"
#include "NpapiCore/NpapiBrowserHost.h"
#include "ScriptingCore/JSAPIAuto.h"
#include "support/fake_npapi_browser.h"

namespace {

class VersionScriptable : public FB::JSAPIAuto {
public:
    VersionScriptable() : FB::JSAPIAuto("bench") {
        defineMethod("getVersion", [](const FB::VariantList&) { return FB::variant(std::string("2.2.42.5")); });
    }
};

// The binding of one instance in a fresh fake browser.
struct Instance {
    fakenp::FakeNpapiBrowser browser;
    FB::Npapi::NpapiPluginModulePtr module = boost::make_shared<FB::Npapi::NpapiPluginModule>();
    FB::Npapi::NpapiBrowserHostPtr host;
    boost::shared_ptr<VersionScriptable> api = boost::make_shared<VersionScriptable>();
    NPObject* root = nullptr;

    Instance() {
        module->takeBrowserFuncTable(static_cast<const NPNetscapeFuncs*>(browser.table()));
        host = boost::make_shared<FB::Npapi::NpapiBrowserHost>(module, static_cast<NPP>(browser.npp()));
        host->adoptBrowserFuncs(module->browserFuncTable());
        root = host->npObjectForJSAPI(api, true);
    }
    ~Instance() {
        browser.release(root);
        host->shutDownHost();
        host.reset();
        api.reset();
    }
};

void BM_GetVersionThroughNPClass(benchmark::State& state) {
    Instance instance;
    NPClass* npClass = instance.root->_class;
    NPVariant result;
    for (auto _ : state) {
        NPIdentifier name = instance.browser.stringIdentifier("getVersion");
        if (!npClass->invoke(instance.root, name, nullptr, 0, &result)) state.SkipWithError("invoke failed");
        benchmark::DoNotOptimize(result.value.stringValue.UTF8Characters);
        instance.browser.releaseRaw(&result);
    }
}
BENCHMARK(BM_GetVersionThroughNPClass);

void BM_GetVersionDirect(benchmark::State& state) {
    Instance instance;
    const FB::VariantList noArgs;
    for (auto _ : state) {
        FB::variant version = instance.api->callMethod("getVersion", noArgs);
        benchmark::DoNotOptimize(version);
    }
}
BENCHMARK(BM_GetVersionDirect);

// The same conversions written out by hand, as a baseline.
void handToNPVariant(FB::Npapi::NpapiBrowserHost& host, NPVariant* out, const FB::variant& value) {
    const std::type_info& type = value.heldType();
    if (type == typeid(int)) {
        out->type = NPVariantType_Int32;
        out->value.intValue = value.heldValue<int>();
    } else if (type == typeid(double)) {
        out->type = NPVariantType_Double;
        out->value.doubleValue = value.heldValue<double>();
    } else if (type == typeid(bool)) {
        out->type = NPVariantType_Bool;
        out->value.boolValue = value.heldValue<bool>();
    } else if (type == typeid(std::string)) {
        const std::string text = value.heldValue<std::string>();
        char* block = static_cast<char*>(host.npnMemAlloc(static_cast<uint32_t>(text.size() + 1)));
        std::memcpy(block, text.c_str(), text.size() + 1);
        out->type = NPVariantType_String;
        out->value.stringValue.UTF8Characters = block;
        out->value.stringValue.UTF8Length = static_cast<uint32_t>(text.size());
    }
}

FB::variant handFromNPVariant(const NPVariant& value) {
    switch (value.type) {
        case NPVariantType_Int32: return FB::variant(static_cast<int>(value.value.intValue));
        case NPVariantType_Double: return FB::variant(value.value.doubleValue);
        case NPVariantType_Bool: return FB::variant(value.value.boolValue);
        case NPVariantType_String:
            return FB::variant(std::string(value.value.stringValue.UTF8Characters, value.value.stringValue.UTF8Length));
        default: return FB::variant();
    }
}

FB::variant scalar(int which) {
    switch (which) {
        case 0: return FB::variant(12345);
        case 1: return FB::variant(2.5);
        case 2: return FB::variant(true);
        default: return FB::variant(std::string("2.2.42.5"));
    }
}
const char* const kScalarNames[] = {"int", "double", "bool", "string"};

void bindingToNPVariant(FB::Npapi::NpapiBrowserHost& host, NPVariant* out, const FB::variant& value) {
    host.toNPVariant(out, value);
}

FB::variant bindingFromNPVariant(FB::Npapi::NpapiBrowserHost& host, const NPVariant& value) {
    return host.fromNPVariant(value);
}

FB::variant switchFromNPVariant(FB::Npapi::NpapiBrowserHost&, const NPVariant& value) {
    return handFromNPVariant(value);
}

typedef void (*ToNPVariant)(FB::Npapi::NpapiBrowserHost&, NPVariant*, const FB::variant&);
typedef FB::variant (*FromNPVariant)(FB::Npapi::NpapiBrowserHost&, const NPVariant&);

void BM_ToNPVariant(benchmark::State& state, ToNPVariant convert) {
    Instance instance;
    const FB::variant value = scalar(static_cast<int>(state.range(0)));
    state.SetLabel(kScalarNames[state.range(0)]);
    NPVariant out;
    for (auto _ : state) {
        out.type = NPVariantType_Void;
        convert(*instance.host, &out, value);
        benchmark::DoNotOptimize(out);
        if (out.type == NPVariantType_String) instance.browser.releaseRaw(&out);
    }
}
BENCHMARK_CAPTURE(BM_ToNPVariant, binding, &bindingToNPVariant)->DenseRange(0, 3);
BENCHMARK_CAPTURE(BM_ToNPVariant, switch, &handToNPVariant)->DenseRange(0, 3);

void BM_FromNPVariant(benchmark::State& state, FromNPVariant convert) {
    Instance instance;
    NPVariant in;
    in.type = NPVariantType_Void;
    instance.host->toNPVariant(&in, scalar(static_cast<int>(state.range(0))));
    state.SetLabel(kScalarNames[state.range(0)]);
    for (auto _ : state) {
        FB::variant value = convert(*instance.host, in);
        benchmark::DoNotOptimize(value);
    }
    if (in.type == NPVariantType_String) instance.browser.releaseRaw(&in);
}
BENCHMARK_CAPTURE(BM_FromNPVariant, binding, &bindingFromNPVariant)->DenseRange(0, 3);
BENCHMARK_CAPTURE(BM_FromNPVariant, switch, &switchFromNPVariant)->DenseRange(0, 3);

}  // namespace
