#pragma once
// What the download benchmarks share: the bytes of a download, and their
// baseline, the floor of any design that gathers the pieces and hands over
// one joined buffer: malloc and two memcpy passes of the same bytes (gather
// in pieces, then join). Its counters: allocs (mallocs per download),
// peak_bytes and peak_per_N (bytes live at once, and against the download).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// total bytes of a fixed pattern, made once.
const std::string& downloadSource(size_t total) {
    static const std::string data = [total] {
        std::string bytes(total, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 12));
        return bytes;
    }();
    return data;
}

void reportDownloadCounters(benchmark::State& state, size_t total, double allocs, double peak) {
    state.counters["allocs"] = benchmark::Counter(allocs, benchmark::Counter::kAvgIterations);
    state.counters["peak_bytes"] = peak;
    state.counters["peak_per_N"] = peak / static_cast<double>(total);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}

void runMallocAndTwoCopies(benchmark::State& state, size_t total, size_t piece) {
    const std::string& source = downloadSource(total);
    for (auto _ : state) {
        uint8_t* gathered = static_cast<uint8_t*>(std::malloc(total));
        for (size_t offset = 0; offset < total; offset += piece)
            std::memcpy(gathered + offset, source.data() + offset, piece);
        uint8_t* joined = static_cast<uint8_t*>(std::malloc(total));
        std::memcpy(joined, gathered, total);
        benchmark::DoNotOptimize(joined);
        benchmark::ClobberMemory();
        std::free(gathered);
        std::free(joined);
    }
    reportDownloadCounters(state, total, 2.0 * static_cast<double>(state.iterations()), 2.0 * static_cast<double>(total));
}

}  // namespace
