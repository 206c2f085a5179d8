// A browser whose function table is too old for main-thread calls (version
// 18) at the first NPP_New of the process: no host of the process ever hands
// work to the browser's main-thread call service, even after a later
// NP_Initialize with a newer table. A program of its own: the decision is
// made once per process.
#include "NpapiCore/npp_fixture.h"

#include "support/fake_npapi_browser.h"


using namespace npptest;

namespace {

void noop(void*) {}

// NP_Initialize with this browser's table, then NPP_New on its page.
FB::Npapi::NppInstanceData* startInstance(fakenp::FakeNpapiBrowser& browser) {
    NPPluginFuncs funcs{};
    funcs.size = sizeof(funcs);
    EXPECT_EQ(NPERR_NO_ERROR, NP_Initialize(static_cast<NPNetscapeFuncs*>(browser.table()), &funcs));
    NPP npp = static_cast<NPP>(browser.npp());
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_New(const_cast<char*>(kMime), npp, 1, 0, nullptr, nullptr, nullptr));
    return static_cast<FB::Npapi::NppInstanceData*>(npp->pdata);
}

void endInstance(fakenp::FakeNpapiBrowser& browser) {
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_Destroy(static_cast<NPP>(browser.npp()), nullptr));
    NP_Shutdown();
    browser.tearDownPage();
    EXPECT_TRUE(browser.leftovers().empty());
}

TEST(NppOldBrowser, NoMainThreadCallsForTheWholeProcess) {
    {
        fakenp::FakeNpapiBrowser old(18);
        FB::Npapi::NppInstanceData* data = startInstance(old);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(nullptr, data->host->pluginModule()->browserFuncTable().pluginthreadasynccall);
        EXPECT_FALSE(data->host->browserQueueCall(&noop, nullptr));
        endInstance(old);
    }
    fakenp::FakeNpapiBrowser newer(27);
    FB::Npapi::NppInstanceData* data = startInstance(newer);
    ASSERT_NE(nullptr, data);
    EXPECT_FALSE(data->host->browserQueueCall(&noop, nullptr));
    EXPECT_EQ(0u, newer.pendingAsyncCalls());
    endInstance(newer);
}

}  // namespace
