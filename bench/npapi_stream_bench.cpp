// A 64 MiB installer download as the browser delivers it: NPP_NewStream,
// then NPP_WriteReady / NPP_Write in 16 KiB pieces, NPP_DestroyStream and
// NPP_URLNotify, through the NPP callbacks, the NPAPI stream, the stream
// keeper and the download helper (normal delivery, 131,072-byte blocks) of an
// instance of the product plug-in in the tests' fake browser. Baseline, side
// by side: two memcpy passes of the same bytes in the same pieces (gather,
// then join). Counters per download: operator new calls and the highest
// number of bytes live at once (peak_bytes, peak_per_N against the 64 MiB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "NpapiCore/NppInstanceData.h"
#include "NpapiCore/NpapiPluginModule.h"
#include "PluginCore/SimpleStreamHelper.h"
#include "ScriptingCore/URI.h"
#include "npapi/Npapi.h"
#include "support/fake_npapi_browser.h"

#include "counted_new.h"
#include "download_baseline.h"

extern "C" NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
extern "C" NPError NP_Shutdown();

namespace {

using Module = FB::Npapi::NpapiPluginModule;

const size_t kTotal = 64u << 20;
const int32_t kPiece = 16384;
const char* const kUrl = "http://quillmark.com/downloads/qmkplugin-2.2.42.6.rpm";

void BM_DownloadThroughNppWrite(benchmark::State& state) {
    std::string& source = const_cast<std::string&>(downloadSource(kTotal));
    fakenp::FakeNpapiBrowser browser;
    browser.setLocationHref("http://quillmark.com/");
    NPP npp = static_cast<NPP>(browser.npp());
    NPPluginFuncs funcs;
    std::memset(&funcs, 0, sizeof(funcs));
    funcs.size = sizeof(funcs);
    NP_Initialize(static_cast<NPNetscapeFuncs*>(browser.table()), &funcs);
    char mime[] = "application/x-qmkinstallplugin,version=2.2.42.5";
    if (Module::NPP_New(mime, npp, NP_EMBED, 0, nullptr, nullptr, nullptr) != NPERR_NO_ERROR) {
        state.SkipWithError("no instance");
        return;
    }
    const FB::Npapi::NpapiBrowserHostPtr host = static_cast<FB::Npapi::NppInstanceData*>(npp->pdata)->host;
    const FB::URI uri = FB::URI::parse(kUrl);
    size_t delivered = 0;
    const FB::HttpResultCallback callback = [&delivered](bool success, const FB::HttpHeaderMap&,
                                                         const boost::shared_array<uint8_t>& data, size_t size,
                                                         float, bool final) {
        if (final && success && data) delivered = size;
    };
    g_news = 0;
    const size_t liveBefore = g_live.load();
    g_peak = liveBefore;
    for (auto _ : state) {
        delivered = 0;
        FB::SimpleStreamHelper::AsyncGet(host, uri, callback, false);
        NPStream ns{};
        ns.url = kUrl;
        ns.end = static_cast<uint32_t>(kTotal);
        ns.notifyData = browser.urlRequests.back().notifyData;
        uint16_t type = 0;
        Module::NPP_NewStream(npp, const_cast<char*>("application/x-rpm"), &ns, 0, &type);
        for (int32_t offset = 0; offset < static_cast<int32_t>(kTotal);) {
            const int32_t ready = Module::NPP_WriteReady(npp, &ns);
            const int32_t taken = Module::NPP_Write(npp, &ns, offset, std::min(ready, kPiece), &source[offset]);
            if (taken <= 0) break;
            offset += taken;
        }
        Module::NPP_DestroyStream(npp, &ns, NPRES_DONE);
        Module::NPP_URLNotify(npp, kUrl, NPRES_DONE, browser.urlRequests.back().notifyData);
        browser.urlRequests.clear();
        if (delivered != kTotal) state.SkipWithError("download incomplete");
    }
    reportDownloadCounters(state, kTotal, static_cast<double>(g_news.load()),
                           static_cast<double>(g_peak.load() - liveBefore));
    Module::NPP_Destroy(npp, nullptr);
    NP_Shutdown();
    browser.tearDownPage();
}
BENCHMARK(BM_DownloadThroughNppWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoCopyPassesInPieces(benchmark::State& state) { runMallocAndTwoCopies(state, kTotal, kPiece); }
BENCHMARK(BM_TwoCopyPassesInPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
