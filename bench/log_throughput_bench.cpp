// Log lines at LS_INFO through the ring buffer and "LoggerThread" into a
// file, against spdlog's asynchronous file logger writing the same text and
// against a synchronous unbuffered fprintf. Lines are counted in the file,
// not as issued. Counters: written_per_s (lines in the file per second, from
// the first line until the last one is written), dropped (issued but not in
// the file: a full ring refuses whole lines), and producer latency
// percentiles (ns) of one log call while the drain is writing.
//
// A log file stops taking lines at 8 MiB, and every line past that would be
// a cheap drop, not a write: each run logs a fixed 72,000 lines in all (some
// 7.3 MB), split among its threads, so that everything measured is writing.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "talk/base/logging.h"
#include "talk/base/logoptions.h"

namespace {

const char* kLogPath = "/tmp/npqmk_bench_log.txt";
const char* kSpdlogPath = "/tmp/npqmk_bench_spdlog.txt";
const char* kFprintfPath = "/tmp/npqmk_bench_fprintf.txt";

size_t CountLines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    size_t lines = 0;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
        lines += std::count(buffer, buffer + in.gcount(), '\n');
        if (!in) break;
    }
    return lines;
}

// Percentiles of per-call latencies gathered by every thread of one run.
std::mutex g_latency_mutex;
std::vector<int64_t> g_latencies;

void AddLatencies(const std::vector<int64_t>& mine) {
    std::lock_guard<std::mutex> lock(g_latency_mutex);
    g_latencies.insert(g_latencies.end(), mine.begin(), mine.end());
}

void ReportLatencies(benchmark::State& state) {
    std::lock_guard<std::mutex> lock(g_latency_mutex);
    if (g_latencies.empty()) return;
    std::sort(g_latencies.begin(), g_latencies.end());
    state.counters["p50_ns"] = static_cast<double>(g_latencies[g_latencies.size() / 2]);
    state.counters["p99_ns"] = static_cast<double>(g_latencies[g_latencies.size() * 99 / 100]);
    g_latencies.clear();
}

// When thread 0 of the current run began to log.
std::chrono::steady_clock::time_point g_started;

template <class LogOne>
void RunProducer(benchmark::State& state, LogOne log_one, bool timed) {
    std::vector<int64_t> latencies;
    if (timed) latencies.reserve(1 << 20);
    int64_t i = 0;
    if (state.thread_index() == 0) g_started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (timed && latencies.size() < latencies.capacity()) {
            const auto start = std::chrono::steady_clock::now();
            log_one(i);
            latencies.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - start).count());
        } else {
            log_one(i);
        }
        ++i;
    }
    if (timed) AddLatencies(latencies);
}

// Thread 0, once every line is written (or dropped). Every thread of a run
// makes the same number of iterations.
void Finish(benchmark::State& state, const char* path) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - g_started).count();
    const int64_t issued = static_cast<int64_t>(state.iterations()) * state.threads();
    const int64_t written = static_cast<int64_t>(CountLines(path));
    state.SetItemsProcessed(written);
    state.counters["written_per_s"] = static_cast<double>(written) / seconds;
    state.counters["dropped"] = static_cast<double>(issued - written);
    ReportLatencies(state);
}

// --- The ring buffer and "LoggerThread" ---

void BM_RingLogger(benchmark::State& state) {
    const bool timed = state.range(0) != 0;
    if (state.thread_index() == 0) talk_base::ApplyLogOptions("info file none debug thread", kLogPath);
    RunProducer(state, [](int64_t i) { LOG(LS_INFO) << "benchmark line " << i << " of the installer"; },
                timed);
    if (state.thread_index() == 0) {
        talk_base::ShutDownLogFile();  // writes what is buffered, joins the thread
        Finish(state, kLogPath);
    }
}

// --- spdlog's asynchronous logger, the same text ---

std::shared_ptr<spdlog::logger> g_spdlog;

void BM_SpdlogAsync(benchmark::State& state) {
    const bool timed = state.range(0) != 0;
    if (state.thread_index() == 0) {
        spdlog::init_thread_pool(8192, 1);
        g_spdlog = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>("bench", kSpdlogPath, true);
        g_spdlog->set_pattern("[%a %b %d %H:%M:%S %Y:%e] [%t] INFO(log_throughput_bench.cpp:99): %v");
    }
    RunProducer(state, [](int64_t i) { g_spdlog->info("benchmark line {} of the installer", i); }, timed);
    if (state.thread_index() == 0) {
        g_spdlog->flush();
        spdlog::drop_all();
        g_spdlog.reset();
        spdlog::shutdown();  // joins the pool's worker after it has written everything
        Finish(state, kSpdlogPath);
    }
}

// --- synchronous, unbuffered fprintf, the same text ---

FILE* g_fprintf_file = nullptr;

void BM_FprintfUnbuffered(benchmark::State& state) {
    const bool timed = state.range(0) != 0;
    if (state.thread_index() == 0) {
        g_fprintf_file = fopen(kFprintfPath, "wb");
        setvbuf(g_fprintf_file, nullptr, _IONBF, 0);
    }
    RunProducer(state, [](int64_t i) {
        const time_t now = time(nullptr);
        char date[32];
        ctime_r(&now, date);
        date[24] = '\0';
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch()).count() % 1000);
        fprintf(g_fprintf_file, "[%s:%03ld] [%lx] INFO(log_throughput_bench.cpp:%d): benchmark line %lld of the installer\n",
                date, ms, static_cast<long>(syscall(SYS_gettid)), __LINE__, static_cast<long long>(i));
    }, timed);
    if (state.thread_index() == 0) {
        fclose(g_fprintf_file);
        Finish(state, kFprintfPath);
    }
}

// Lines of one run, all threads together; stays under the log file's limit.
const int kLinesPerRun = 72000;

// Arg 0: throughput; arg 1: per-call latency as well. Each run repeats, so
// that its figures are not those of one short pass.
void LinesUnderTheLimit(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}
#define LOG_BENCHMARK(fn, arg, threads) \
    BENCHMARK(fn)->Arg(arg)->Threads(threads)->Iterations(kLinesPerRun / (threads))->Apply(LinesUnderTheLimit)
LOG_BENCHMARK(BM_RingLogger, 0, 1);
LOG_BENCHMARK(BM_RingLogger, 0, 4);
LOG_BENCHMARK(BM_SpdlogAsync, 0, 1);
LOG_BENCHMARK(BM_SpdlogAsync, 0, 4);
LOG_BENCHMARK(BM_FprintfUnbuffered, 0, 1);
LOG_BENCHMARK(BM_FprintfUnbuffered, 0, 4);
LOG_BENCHMARK(BM_RingLogger, 1, 1);
LOG_BENCHMARK(BM_SpdlogAsync, 1, 1);
LOG_BENCHMARK(BM_FprintfUnbuffered, 1, 1);

}  // namespace
