// The library's exported entry points, with a factory of the test's own in
// place of the application's, to count the process-wide hooks.
#include "NpapiCore/NpapiBrowserHost.h"
#include "NpapiCore/NpapiPluginModule.h"
#include "PluginCore/FactoryBase.h"
#include "npapi/Npapi.h"
#include "support/fake_npapi_browser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <boost/make_shared.hpp>

extern "C" {
// Declared with C linkage so these names bind to the library's unmangled entry points.
const char* NP_GetPluginVersion();
const char* NP_GetMIMEDescription();
NPError NP_GetValue(void* future, NPPVariable variable, void* value);
NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
NPError NP_Shutdown();
}

namespace {

// Stands in for the application's factory. It makes no plugin cores and only counts how often the
// process-wide start and end hooks run.
struct CountingFactory : FB::FactoryBase {
    int starts = 0;
    int ends = 0;
    boost::shared_ptr<FB::PluginCore> newPluginCore(const std::string&) override {
        return boost::shared_ptr<FB::PluginCore>();
    }
    void initProcessWide() override { ++starts; }
    void deinitProcessWide() override { ++ends; }
};

// A function-local static, so there is one factory for the whole process and the tests read the
// same counters the library's hooks increase.
boost::shared_ptr<CountingFactory>& factory() {
    static boost::shared_ptr<CountingFactory> made = boost::make_shared<CountingFactory>();
    return made;
}

}  // namespace

// Defined outside the anonymous namespace so it has external linkage and is the getPluginFactory
// that the library calls.
boost::shared_ptr<FB::FactoryBase> getPluginFactory() { return factory(); }

namespace {

// The expected MIME description, compared character for character in every phase.
const char* const kMimeDescription = "application/x-qmkinstallplugin,version=2.2.42.5::Quillmark Installation Plugin;";

class NpapiExportsTest : public ::testing::Test {
protected:
    // The plugin table starts zeroed with only its size set, so a test can tell which entries
    // NP_Initialize filled. The counters are reset because the factory outlives each test.
    void SetUp() override {
        std::memset(&pluginFuncs, 0, sizeof(pluginFuncs));
        pluginFuncs.size = sizeof(pluginFuncs);
        factory()->starts = factory()->ends = 0;
    }
    // Tearing the page down first lets leftovers() report any browser object the test still holds.
    void TearDown() override {
        browser.tearDownPage();
        EXPECT_TRUE(browser.leftovers().empty());
    }

    NPNetscapeFuncs* browserFuncs() { return static_cast<NPNetscapeFuncs*>(browser.table()); }

    fakenp::FakeNpapiBrowser browser;
    NPPluginFuncs pluginFuncs;
};

TEST_F(NpapiExportsTest, TheTextsAreTheSameBeforeDuringAndAfterInitialisation) {
    // Phase 0 checks before initialising, then initialises. Phase 1 checks while initialised, then
    // shuts down. Phase 2 checks after shutdown.
    for (int phase = 0; phase < 3; ++phase) {
        EXPECT_STREQ(NP_GetPluginVersion(), "2.2.42.5");
        EXPECT_STREQ(NP_GetMIMEDescription(), kMimeDescription);
        if (phase == 0) {
            ASSERT_EQ(NP_Initialize(browserFuncs(), &pluginFuncs), NPERR_NO_ERROR);
        } else if (phase == 1) {
            ASSERT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
        }
    }
}

TEST_F(NpapiExportsTest, GetValueAnswersNameAndDescriptionWhateverItsReservedArgument) {
    // Any non-null pointer serves here; the call must answer without treating it as an instance.
    int reserved = 7;  // not an instance: never read as one
    const char* text = nullptr;
    EXPECT_EQ(NP_GetValue(&reserved, NPPVpluginNameString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "qmkinstallplugin");
    EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "");
    const char* untouched = "untouched";
    text = untouched;
    // NeedsXEmbed is refused by this entry point, and the refusal must leave the output pointer as
    // it was.
    EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginNeedsXEmbed, &text), NPERR_GENERIC_ERROR);
    EXPECT_EQ(text, untouched);
    // A browser's C code may pass a number the enumeration cannot hold.
    const auto getValue = reinterpret_cast<NPError (*)(void*, int32_t, void*)>(&NP_GetValue);
    for (int32_t number : {-2, 0x20000000, INT32_MAX}) {
        EXPECT_EQ(getValue(nullptr, number, &text), NPERR_GENERIC_ERROR) << number;
        EXPECT_EQ(text, untouched) << number;
    }
}

TEST_F(NpapiExportsTest, InitialisationFillsThePluginsTableAndRunsTheStartHookOnce) {
    ASSERT_EQ(NP_Initialize(browserFuncs(), &pluginFuncs), NPERR_NO_ERROR);
    EXPECT_EQ(pluginFuncs.newp, &FB::Npapi::NpapiPluginModule::NPP_New);
    EXPECT_EQ(pluginFuncs.getvalue, &FB::Npapi::NpapiPluginModule::NPP_GetValue);
    // A second NP_Initialize while already initialised must not run the start hook again, so
    // starts stays at 1.
    ASSERT_EQ(NP_Initialize(browserFuncs(), &pluginFuncs), NPERR_NO_ERROR);
    EXPECT_EQ(factory()->starts, 1);
    const FB::Npapi::NpapiPluginModulePtr module = FB::Npapi::NpapiPluginModule::obtainModule(nullptr);
    EXPECT_EQ(module->browserFuncTable().version, 27);

    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
    EXPECT_EQ(factory()->ends, 1);
    // After a shutdown, initialising again runs the start hook a second time and makes a new
    // module, which is checked below by comparing pointers.
    ASSERT_EQ(NP_Initialize(browserFuncs(), &pluginFuncs), NPERR_NO_ERROR);  // starts over
    EXPECT_EQ(factory()->starts, 2);
    EXPECT_NE(FB::Npapi::NpapiPluginModule::obtainModule(nullptr), module);
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
}

TEST_F(NpapiExportsTest, ShutdownWithoutAModuleStillRunsTheEndHook) {
    // No NP_Initialize ran in this test, yet the end hook still counts once.
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
    EXPECT_EQ(factory()->ends, 1);
    EXPECT_EQ(factory()->starts, 0);
}

TEST_F(NpapiExportsTest, MissingTablesAreRefusedBeforeAnythingIsMade) {
    // Either null table is refused with the function-table error, and neither the start hook nor
    // the plugin table is touched.
    EXPECT_EQ(NP_Initialize(nullptr, &pluginFuncs), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(NP_Initialize(browserFuncs(), nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(factory()->starts, 0);
    EXPECT_EQ(pluginFuncs.newp, nullptr);
}

// A browser may shut the library's module down while an instance's host
// still releases page objects through it.
TEST_F(NpapiExportsTest, AHostKeepsItsModuleBeyondShutdown) {
    ASSERT_EQ(NP_Initialize(browserFuncs(), &pluginFuncs), NPERR_NO_ERROR);
    FB::Npapi::NpapiBrowserHostPtr host;
    {
        // This local reference ends with the block, so after NP_Shutdown only the host's copy can
        // keep the module alive.
        const FB::Npapi::NpapiPluginModulePtr module = FB::Npapi::NpapiPluginModule::obtainModule(nullptr);
        host = boost::make_shared<FB::Npapi::NpapiBrowserHost>(module, static_cast<NPP>(browser.npp()));
        host->adoptBrowserFuncs(module->browserFuncTable());
    }
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
    // The host still holds a reference to the window's object after NP_Shutdown; shutDownHost
    // brings the count down to one.
    EXPECT_EQ(browser.refCount(browser.window()), 2u);
    host->shutDownHost();  // releases the window's page object through the module
    EXPECT_EQ(browser.refCount(browser.window()), 1u);
    host.reset();
}

}  // namespace
