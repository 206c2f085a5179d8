/*
 * Gives each test a fresh plug-in module in a fake browser. SetUp clears the shared factory's
 * failure settings and runs NP_Initialize with the fake browser's table; the test then makes its
 * instance with newInstance and reaches it through npp(), data() and core(). TearDown destroys any
 * instance still in pdata, shuts the module down, tears down the page, and only then expects the
 * fake browser to hold no leftover objects.
 */
#pragma once
// Instances in the fake browser, driven through the NPP callbacks as a
// browser drives them, with the test's own factory (test_plugin_factory.h).
#include "NpapiCore/NppInstanceData.h"
#include "NpapiCore/NpapiPluginModule.h"
#include "NpapiCore/test_plugin_factory.h"
#include "npapi/Npapi.h"
#include "support/fake_npapi_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
NPError NP_Shutdown();
}

namespace npptest {

using Module = FB::Npapi::NpapiPluginModule;

constexpr const char* kMime = "application/x-qmkinstallplugin,version=2.2.42.5";

class NppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before NP_Initialize, so settings one test left on the process-wide factory cannot
        // reach the next.
        testFactory()->reset();
        NPPluginFuncs funcs;
        // A zeroed table with only its size set, as a browser hands it over for the module to
        // fill.
        std::memset(&funcs, 0, sizeof(funcs));
        funcs.size = sizeof(funcs);
        ASSERT_EQ(NPERR_NO_ERROR, NP_Initialize(static_cast<NPNetscapeFuncs*>(browser.table()), &funcs));
    }

    void TearDown() override {
        // Tests that already destroyed the instance, or whose NPP_New failed, leave pdata null and
        // are skipped here.
        if (npp()->pdata) Module::NPP_Destroy(npp(), nullptr);
        NP_Shutdown();
        browser.tearDownPage();
        EXPECT_THAT(browser.leftovers(), ::testing::IsEmpty());
    }

    NPP npp() { return static_cast<NPP>(browser.npp()); }

    // Names and values go as parallel arrays, null entries kept, so tests can check how the
    // binding treats them; with no pairs the count is 0.
    NPError newInstance(std::vector<std::pair<const char*, const char*>> params = {}) {
        std::vector<char*> names, values;
        for (auto& p : params) {
            names.push_back(const_cast<char*>(p.first));
            values.push_back(const_cast<char*>(p.second));
        }
        return Module::NPP_New(const_cast<char*>(kMime), npp(), 1, static_cast<int16_t>(params.size()), names.data(),
                               values.data(), nullptr);
    }

    FB::Npapi::NppInstanceData* data() { return static_cast<FB::Npapi::NppInstanceData*>(npp()->pdata); }
    // Empty once the core has been released, because the factory holds it only weakly.
    boost::shared_ptr<RecordingCore> core() { return testFactory()->lastCore.lock(); }

    fakenp::FakeNpapiBrowser browser;
};

}  // namespace npptest
