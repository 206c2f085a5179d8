// A 64 MiB download in 131,072-byte pieces through a fake browser stream with
// the stream keeper and the download helper attached, against the floor of
// any design that gathers the pieces and hands over one joined buffer:
// malloc and two memcpy passes of the same bytes. Counters per download:
// operator new calls (allocs), the highest number of bytes live through
// operator new at once (peak_bytes; the source data are not counted) and, for
// the baseline, its malloc calls and bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <boost/make_shared.hpp>

#include "PluginCore/BrowserStreamRequest.h"
#include "PluginCore/SimpleStreamHelper.h"
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/URI.h"
#include "bare_browser_host.h"
#include "tests/PluginCore/fake_stream.h"

#include "counted_new.h"
#include "download_baseline.h"

namespace {

const size_t kTotal = 64u << 20;
const size_t kPiece = 131072;

// Just enough of a browser: every request gets a fake stream.
class BenchHost : public BareBrowserHost {
public:
    boost::shared_ptr<eventtest::FakeStream> last;

    FB::BrowserStreamPtr makeStream(const FB::BrowserStreamRequest& request) override {
        last = boost::make_shared<eventtest::FakeStream>("http://quillmark.test/i.rpm", request.asFile, false,
                                                         request.bufferSize);
        return last;
    }
};

void BM_DownloadThroughHelper(benchmark::State& state) {
    const std::string& source = downloadSource(kTotal);
    const auto host = boost::make_shared<BenchHost>();
    const FB::URI uri = FB::URI::parse("http://quillmark.test/i.rpm");
    size_t delivered = 0;
    const FB::HttpResultCallback callback = [&delivered](bool success, const FB::HttpHeaderMap&,
                                                         const boost::shared_array<uint8_t>& data, size_t size,
                                                         float, bool final) {
        if (final && success && data) delivered = size;
    };
    g_news = 0;
    g_peak = g_live.load();
    const size_t liveBefore = g_live.load();
    for (auto _ : state) {
        FB::SimpleStreamHelper::AsyncGet(host, uri, callback, false, kPiece);
        const boost::shared_ptr<eventtest::FakeStream> stream = host->last;
        host->last.reset();
        stream->open();
        for (size_t offset = 0; offset < kTotal; offset += kPiece) {
            FB::StreamDataArrivedEvent evt(stream.get(), source.data() + offset, kPiece, offset,
                                           100.0f * float(offset + kPiece) / float(kTotal));
            stream->notifySinks(&evt);
        }
        stream->complete(true);
        if (delivered != kTotal) state.SkipWithError("download incomplete");
    }
    reportDownloadCounters(state, kTotal, static_cast<double>(g_news.load()),
                           static_cast<double>(g_peak.load() - liveBefore));
}
BENCHMARK(BM_DownloadThroughHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MallocAndTwoCopies(benchmark::State& state) { runMallocAndTwoCopies(state, kTotal, kPiece); }
BENCHMARK(BM_MallocAndTwoCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
