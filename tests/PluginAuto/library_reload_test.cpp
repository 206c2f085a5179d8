// A browser that loads and unloads the library for every page that shows
// the plug-in: after many such cycles the process holds no more descriptors,
// threads or thread-specific keys than after the first. (The usual limit of
// 1,024 descriptors, and of 1,024 keys, would run out after about as many
// pages if every cycle kept one.)
#include "npapi/Npapi.h"
#include "support/fake_npapi_browser.h"
#include "support/process_holdings.h"
#include "support/wait_for.h"
#include "support/wrapped_home.h"

#include <boost/system/error_code.hpp>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <link.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

// An instance sets up logging: its log file goes to a home of the test's own.
RUN_TESTS_IN_WRAPPED_HOME();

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

// This host plays a browser that hosts GTK 2 plug-ins, and so has GTK 2
// loaded itself, and that uses Boost.System (as one using Boost.Filesystem
// does) but not Boost.Thread. Defining Boost.System's unique symbols, the
// program has the plug-in's Boost libraries bind to its own: glibc then does
// not keep them loaded on that account, and they go and come with the
// plug-in.
bool HostUsesGtkAndBoostSystem() {
    const std::error_code missing = boost::system::error_code(ENOENT, boost::system::generic_category());
    return gtk_check_version(2, 0, 0) == nullptr && missing == std::errc::no_such_file_or_directory;
}

// Whether an object whose file name contains `part` is loaded.
bool Loaded(const char* part) {
    struct Search {
        const char* part;
        bool found;
    } search{part, false};
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) {
            auto* wanted = static_cast<Search*>(data);
            if (object->dlpi_name && std::strstr(object->dlpi_name, wanted->part)) wanted->found = true;
            return 0;
        },
        &search);
    return search.found;
}

// Looked at before any test loads the plug-in.
const bool hostLoadsBoostThread = Loaded("libboost_thread");

// A page that shows the plug-in and scripts it once: NPP_New, the
// scriptable object, a method call, NPP_Destroy. The first instance of a
// load starts "LoggerThread". Empty when all went well, else what did not.
std::string ShowOnePage(fakenp::FakeNpapiBrowser& browser, const NPPluginFuncs& plugin, size_t threadsBeforeLoad) {
    NPP npp = static_cast<NPP>(browser.npp());
    char mimeType[] = "application/x-qmkinstallplugin";
    if (plugin.newp(mimeType, npp, NP_EMBED, 0, nullptr, nullptr, nullptr) != NPERR_NO_ERROR) return "NPP_New failed";
    if (testsupport::ThreadsNow() <= threadsBeforeLoad) return "no logger thread while the instance lives";
    void* object = nullptr;
    if (plugin.getvalue(npp, NPPVpluginScriptableNPObject, &object) != NPERR_NO_ERROR || !object)
        return "no scriptable object";
    fakenp::Value version;
    const bool called = browser.scriptCall(object, "getVersion", {}, version);
    browser.release(object);
    if (!called || version.s != "2.2.42.5") return "getVersion did not answer";
    if (plugin.destroy(npp, nullptr) != NPERR_NO_ERROR) return "NPP_Destroy failed";
    return "";
}

// One page's worth: load, initialise, ask the name, show the page when
// `withInstance`, shut down, unload.
std::string LoadAndUnload(fakenp::FakeNpapiBrowser& browser, bool withInstance) {
    const size_t threadsBeforeLoad = testsupport::ThreadsNow();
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
    if (withInstance) {
        const std::string page = ShowOnePage(browser, pluginFuncs, threadsBeforeLoad);
        if (!page.empty()) return page;
    }
    if (shutdown() != NPERR_NO_ERROR) return "NP_Shutdown failed";
    if (dlclose(library) != 0) return std::string("dlclose: ") + dlerror();
    if (dlopen(PLUGIN_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) return "still mapped after dlclose";
    // The library joins its threads as it goes, but the kernel still lists
    // a joined thread for a moment while it finishes exiting: counted then,
    // it would hide the next load's logger thread.
    if (!testsupport::waitUntil([&] { return testsupport::ThreadsNow() <= threadsBeforeLoad; }))
        return "a thread of the library lives on after the unload";
    return "";
}

void ExpectNothingLeftAfterCycles(bool withInstance, int cycles) {
    // Boost.Thread makes a thread key once per load of its library: the
    // plug-in's must not come and go with it.
    ASSERT_TRUE(HostUsesGtkAndBoostSystem());
    ASSERT_FALSE(hostLoadsBoostThread) << "the host loads Boost.Thread itself";
    fakenp::FakeNpapiBrowser browser;
    // The loader, the C library and the sanitizers keep what they make in
    // the first cycle for good.
    ASSERT_EQ(LoadAndUnload(browser, withInstance), "");
    const Holdings first = Now();
    for (int cycle = 1; cycle < cycles; ++cycle) ASSERT_EQ(LoadAndUnload(browser, withInstance), "") << "cycle " << cycle;
    const Holdings last = Now();
    EXPECT_EQ(last.descriptors, first.descriptors);
    EXPECT_EQ(last.threads, first.threads);
    EXPECT_EQ(last.freeKeys, first.freeKeys);
    browser.tearDownPage();
    EXPECT_TRUE(browser.leftovers().empty());
}

TEST(PluginLibraryReload, AThousandLoadsLeaveNoDescriptorThreadOrKeyBehind) {
    ExpectNothingLeftAfterCycles(false, 1000);
}

// With an instance each load also has its logger thread, its log file and
// the thread's wake-up pipe: all gone with the library.
TEST(PluginLibraryReload, LoadsThatShowAnInstanceLeaveNothingBehindEither) {
    ExpectNothingLeftAfterCycles(true, 100);
}

}  // namespace
