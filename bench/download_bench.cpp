// A 64 MiB download in 131,072-byte pieces through a fake browser stream with
// the stream keeper and the download helper attached, against the floor of
// any design that gathers the pieces and hands over one joined buffer:
// malloc and two memcpy passes of the same bytes. Counters per download:
// operator new calls (allocs), the highest number of bytes live through
// operator new at once (peak_bytes; the source data are not counted) and, for
// the baseline, its malloc calls and bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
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

namespace {

// Counted operator new: each block carries its size in front.
std::atomic<size_t> g_news{0};
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};
const size_t kHeader = alignof(std::max_align_t);

void* countedNew(size_t size) {
    void* raw = std::malloc(size + kHeader);
    if (!raw) throw std::bad_alloc();
    *static_cast<size_t*>(raw) = size;
    ++g_news;
    const size_t live = g_live += size;
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(raw) + kHeader;
}

void countedDelete(void* memory) {
    if (!memory) return;
    void* raw = static_cast<char*>(memory) - kHeader;
    g_live -= *static_cast<size_t*>(raw);
    std::free(raw);
}

}  // namespace

void* operator new(size_t size) { return countedNew(size); }
void* operator new[](size_t size) { return countedNew(size); }
void operator delete(void* memory) noexcept { countedDelete(memory); }
void operator delete[](void* memory) noexcept { countedDelete(memory); }
void operator delete(void* memory, size_t) noexcept { countedDelete(memory); }
void operator delete[](void* memory, size_t) noexcept { countedDelete(memory); }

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

const std::string& sourceData() {
    static const std::string data = [] {
        std::string bytes(kTotal, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 12));
        return bytes;
    }();
    return data;
}

void reportMemory(benchmark::State& state, size_t news, size_t peak) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(news), benchmark::Counter::kAvgIterations);
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["peak_per_N"] = static_cast<double>(peak) / static_cast<double>(kTotal);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal));
}

void BM_DownloadThroughHelper(benchmark::State& state) {
    const std::string& source = sourceData();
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
        FB::SimpleStreamHelper::AsyncGet(host, uri, callback, true, kPiece);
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
    reportMemory(state, g_news.load(), g_peak.load() - liveBefore);
}
BENCHMARK(BM_DownloadThroughHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MallocAndTwoCopies(benchmark::State& state) {
    const std::string& source = sourceData();
    size_t mallocs = 0;
    for (auto _ : state) {
        uint8_t* gathered = static_cast<uint8_t*>(std::malloc(kTotal));
        for (size_t offset = 0; offset < kTotal; offset += kPiece) {
            std::memcpy(gathered + offset, source.data() + offset, kPiece);
        }
        uint8_t* joined = static_cast<uint8_t*>(std::malloc(kTotal));
        std::memcpy(joined, gathered, kTotal);
        benchmark::DoNotOptimize(joined);
        benchmark::ClobberMemory();
        std::free(gathered);
        std::free(joined);
        mallocs += 2;
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(mallocs), benchmark::Counter::kAvgIterations);
    state.counters["peak_bytes"] = static_cast<double>(2 * kTotal);
    state.counters["peak_per_N"] = 2.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal));
}
BENCHMARK(BM_MallocAndTwoCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
