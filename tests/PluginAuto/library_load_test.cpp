// The built library as a browser loads it: found by its plain names, every
// symbol resolved at load, its table filled with its own callbacks.
#include "npapi/Npapi.h"
#include "support/fake_npapi_browser.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Looks up an exported symbol and casts it to the caller's function type; a missing name gives a
// null pointer, which the assertion after the lookups catches.
template <typename Function>
Function entry(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

TEST(PluginLibraryLoad, ABrowserFindsTheEntryPointsAndInitialisesTheLibrary) {
    // RTLD_NOW makes dlopen fail here, with dlerror saying why, when any symbol the library needs
    // cannot be resolved, instead of failing later at a first call.
    void* library = dlopen(PLUGIN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto mimeDescription = entry<const char* (*)()>(library, "NP_GetMIMEDescription");
    const auto version = entry<const char* (*)()>(library, "NP_GetPluginVersion");
    const auto getValue = entry<NPError (*)(void*, NPPVariable, void*)>(library, "NP_GetValue");
    const auto initialize = entry<NPError (*)(NPNetscapeFuncs*, NPPluginFuncs*)>(library, "NP_Initialize");
    const auto shutdown = entry<NPError (*)()>(library, "NP_Shutdown");
    // All five are checked before any is called, since calling a null pointer would crash the test
    // rather than fail it.
    ASSERT_TRUE(mimeDescription && version && getValue && initialize && shutdown);

    EXPECT_STREQ(mimeDescription(), "application/x-qmkinstallplugin,version=2.2.42.5::Quillmark Installation Plugin;");
    EXPECT_STREQ(version(), "2.2.42.5");
    const char* name = nullptr;
    EXPECT_EQ(getValue(nullptr, NPPVpluginNameString, &name), NPERR_NO_ERROR);
    EXPECT_STREQ(name, "qmkinstallplugin");

    fakenp::FakeNpapiBrowser browser;
    NPPluginFuncs pluginFuncs;
    // The table is zeroed and its size set before NP_Initialize fills in the plug-in's callbacks.
    std::memset(&pluginFuncs, 0, sizeof(pluginFuncs));
    pluginFuncs.size = sizeof(pluginFuncs);
    ASSERT_EQ(initialize(static_cast<NPNetscapeFuncs*>(browser.table()), &pluginFuncs), NPERR_NO_ERROR);
    Dl_info where;
    // dladdr maps the newp callback back to the file holding it; matching PLUGIN_LIBRARY_PATH
    // shows the table points into the loaded library itself.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(pluginFuncs.newp), &where), 0);
    EXPECT_EQ(std::string(where.dli_fname), PLUGIN_LIBRARY_PATH);
    EXPECT_EQ(pluginFuncs.newp(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(pluginFuncs.getvalue(nullptr, NPPVpluginNameString, &name), NPERR_NO_ERROR);
    EXPECT_STREQ(name, "qmkinstallplugin");
    EXPECT_EQ(shutdown(), NPERR_NO_ERROR);

    // The fake browser's page is torn down after shutdown; an empty leftovers list means nothing
    // was left behind.
    browser.tearDownPage();
    EXPECT_TRUE(browser.leftovers().empty());
}

}  // namespace
