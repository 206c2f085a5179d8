// A browser that loads and unloads the library for every page that shows
// the plug-in: after many such cycles the process holds no more descriptors,
// threads or thread-specific keys than after the first. (The usual limit of
// 1,024 descriptors, and of 1,024 keys, would run out after about as many
// pages if every cycle kept one.)
#include "npapi/Npapi.h"
#include "support/fake_npapi_browser.h"
#include "support/process_holdings.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

template <typename Function>
Function entry(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

struct Holdings {
    size_t descriptors;
    size_t threads;
    size_t freeKeys;
};

Holdings Now() {
    return Holdings{testsupport::OpenDescriptors(), testsupport::ThreadsNow(), testsupport::FreeThreadKeys()};
}

// One page's worth: load, initialise, ask the name, shut down, unload.
// Empty when all went as a browser expects, else what did not.
std::string LoadInitialiseAndUnload(fakenp::FakeNpapiBrowser& browser) {
    void* library = dlopen(PLUGIN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::string("dlopen: ") + dlerror();
    const auto getValue = entry<NPError (*)(void*, NPPVariable, void*)>(library, "NP_GetValue");
    const auto initialize = entry<NPError (*)(NPNetscapeFuncs*, NPPluginFuncs*)>(library, "NP_Initialize");
    const auto shutdown = entry<NPError (*)()>(library, "NP_Shutdown");
    if (!getValue || !initialize || !shutdown) return "an entry point is missing";
    NPPluginFuncs pluginFuncs;
    std::memset(&pluginFuncs, 0, sizeof(pluginFuncs));
    pluginFuncs.size = sizeof(pluginFuncs);
    if (initialize(static_cast<NPNetscapeFuncs*>(browser.table()), &pluginFuncs) != NPERR_NO_ERROR)
        return "NP_Initialize failed";
    const char* name = nullptr;
    if (getValue(nullptr, NPPVpluginNameString, &name) != NPERR_NO_ERROR || !name ||
        std::string(name) != "qmkinstallplugin")
        return "NP_GetValue did not give the name";
    if (shutdown() != NPERR_NO_ERROR) return "NP_Shutdown failed";
    if (dlclose(library) != 0) return std::string("dlclose: ") + dlerror();
    if (dlopen(PLUGIN_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) return "still mapped after dlclose";
    return "";
}

TEST(PluginLibraryReload, AThousandLoadsLeaveNoDescriptorThreadOrKeyBehind) {
    fakenp::FakeNpapiBrowser browser;
    // The loader, the C library and the sanitizers keep what they make in
    // the first cycle for good.
    ASSERT_EQ(LoadInitialiseAndUnload(browser), "");
    const Holdings first = Now();
    for (int cycle = 1; cycle < 1000; ++cycle) ASSERT_EQ(LoadInitialiseAndUnload(browser), "") << "cycle " << cycle;
    const Holdings last = Now();
    EXPECT_EQ(last.descriptors, first.descriptors);
    EXPECT_EQ(last.threads, first.threads);
    EXPECT_EQ(last.freeKeys, first.freeKeys);
    browser.tearDownPage();
    EXPECT_TRUE(browser.leftovers().empty());
}

}  // namespace
