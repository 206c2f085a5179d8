// A log call site whose level is disabled, against the same loop with an
// empty body. A disabled site should cost one integer comparison: the two
// figures should stay within about 10% of each other.
#include <benchmark/benchmark.h>

#include "talk/base/logging.h"

namespace {

void BM_EmptyLoopBody(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i);
        ++i;
    }
}
BENCHMARK(BM_EmptyLoopBody);

void BM_DisabledLogCallSite(benchmark::State& state) {
    // Nothing configured: the threshold is LS_NONE, so an LS_INFO site is off.
    talk_base::LogEntry::SetStderrLevel(talk_base::LS_NONE);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i);
        LOG(LS_INFO) << "value " << i << " of " << state.iterations();
        ++i;
    }
}
BENCHMARK(BM_DisabledLogCallSite);

}  // namespace
