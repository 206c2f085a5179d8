// The process's NPAPI modules by key (this library always uses NULL), and
// the application's process-wide start and end hooks around their life.
#include "NpapiCore/NpapiPluginModule.h"

#include "PluginCore/FactoryBase.h"
#include "ScriptingCore/Logging.h"

#include <map>

#include <boost/make_shared.hpp>

namespace FB {
namespace Npapi {

namespace {

struct ModuleRegistry {
    std::map<const void*, NpapiPluginModulePtr> modules;
    int moduleCount = 0;
};

ModuleRegistry& registry() {
    static ModuleRegistry modules;
    return modules;
}

}  // namespace

NpapiPluginModulePtr NpapiPluginModule::obtainModule(const void* key) {
    ModuleRegistry& r = registry();
    if (r.moduleCount == 0) {
        logSetUp();
        getPluginFactory()->initProcessWide();
    }
    const auto found = r.modules.find(key);
    if (found != r.modules.end()) return found->second;
    const NpapiPluginModulePtr module = boost::make_shared<NpapiPluginModule>();
    r.modules[key] = module;
    ++r.moduleCount;
    return module;
}

void NpapiPluginModule::dropModule(const void* key) {
    ModuleRegistry& r = registry();
    const auto found = r.modules.find(key);
    if (found != r.modules.end()) {
        r.modules.erase(found);  // hosts that still hold it keep it alive
        --r.moduleCount;
    }
    if (r.moduleCount == 0) {
        getPluginFactory()->deinitProcessWide();
        logTearDown();
    }
}

}  // namespace Npapi
}  // namespace FB
