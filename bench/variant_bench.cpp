// What a value costs when it crosses the script boundary as a variant:
// construction plus convertTo, beside the direct operation on the plain value
// in the same run. Compare each pair's times as a ratio.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

#include "ScriptingCore/Variant.h"

namespace {

void BM_IntCopy(benchmark::State& state) {
    int source = 12345;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        int copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_IntCopy);

void BM_VariantIntConvertToInt(benchmark::State& state) {
    int source = 12345;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        int copy = FB::variant(source).convertTo<int>();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_VariantIntConvertToInt);

void BM_IntToString(benchmark::State& state) {
    int source = 12345;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        std::string text = std::to_string(source);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_IntToString);

void BM_VariantIntConvertToString(benchmark::State& state) {
    int source = 12345;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        std::string text = FB::variant(source).convertTo<std::string>();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_VariantIntConvertToString);

// The direct way to write a double as the framework does (%g, six digits).
void BM_DoubleToChars(benchmark::State& state) {
    double source = 2.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        char buffer[64];
        auto written = std::to_chars(buffer, buffer + sizeof buffer, source, std::chars_format::general, 6);
        std::string text(buffer, written.ptr);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DoubleToChars);

void BM_VariantDoubleConvertToString(benchmark::State& state) {
    double source = 2.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        std::string text = FB::variant(source).convertTo<std::string>();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_VariantDoubleConvertToString);

// A page's number text read as int: the direct classic-locale read beside
// the variant's.
void BM_TextFromChars(benchmark::State& state) {
    const std::string source = "12345";
    for (auto _ : state) {
        int number = 0;
        std::from_chars(source.data(), source.data() + source.size(), number);
        benchmark::DoNotOptimize(number);
    }
}
BENCHMARK(BM_TextFromChars);

void BM_VariantTextConvertToInt(benchmark::State& state) {
    const std::string source = "12345";
    for (auto _ : state) {
        int number = FB::variant(source).convertTo<int>();
        benchmark::DoNotOptimize(number);
    }
}
BENCHMARK(BM_VariantTextConvertToInt);

}  // namespace
