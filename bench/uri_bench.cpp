// FB::URI parse + format against libcurl's URL parser on the same URL, and
// parse time on pathological inputs at growing sizes (expected: linear).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "ScriptingCore/URI.h"

namespace {

// 200 characters, with user information, port, encoded path, query and anchor.
const std::string kUrl =
    "https://user:secret@downloads.example.com:8443/products/installer/v2.2.42/"
    "Quillmark%20Setup/package-x86_64.rpm?channel=stable&lang=en-GB&token=QUJDREVGR0g%3D"
    "&session=0123456789abcdef&retry=3&mode=full#top";

void BM_FbUriParseFormat(benchmark::State& state) {
    for (auto _ : state) {
        const FB::URI uri(kUrl);
        std::string text = uri.format(true);
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(std::to_string(kUrl.size()) + " chars");
}
BENCHMARK(BM_FbUriParseFormat);

void BM_CurlUrlParseFormat(benchmark::State& state) {
    for (auto _ : state) {
        CURLU* handle = curl_url();
        if (curl_url_set(handle, CURLUPART_URL, kUrl.c_str(), 0) != CURLUE_OK) {
            state.SkipWithError("curl refused the URL");
            curl_url_cleanup(handle);
            break;
        }
        char* text = nullptr;
        curl_url_get(handle, CURLUPART_URL, &text, 0);
        benchmark::DoNotOptimize(text);
        curl_free(text);
        curl_url_cleanup(handle);
    }
    state.SetLabel(std::to_string(kUrl.size()) + " chars");
}
BENCHMARK(BM_CurlUrlParseFormat);

// A URL whose path or query is one character repeated to the given size.
void parseRepeated(benchmark::State& state, const std::string& prefix, char filler) {
    const std::string text = prefix + std::string(static_cast<std::size_t>(state.range(0)), filler);
    for (auto _ : state) {
        FB::URI uri(text);
        benchmark::DoNotOptimize(uri);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}

void BM_FbUriParsePercents(benchmark::State& state) { parseRepeated(state, "http://h/", '%'); }
void BM_FbUriParseAmpersands(benchmark::State& state) { parseRepeated(state, "http://h/?", '&'); }
void BM_FbUriParseEquals(benchmark::State& state) { parseRepeated(state, "http://h/?", '='); }

BENCHMARK(BM_FbUriParsePercents)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Complexity();
BENCHMARK(BM_FbUriParseAmpersands)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Complexity();
BENCHMARK(BM_FbUriParseEquals)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Complexity();

}  // namespace
