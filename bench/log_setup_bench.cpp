// The first plug-in instance's log set-up: a log directory holding 1,000
// files older than a week and 1,000 newer ones is pruned, a new log file is
// named and logging is configured (which starts "LoggerThread"); against
// merely listing that directory with readdir + stat. Runs in a temporary
// home (the user database is wrapped, see tests/support/wrapped_home.h).
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/LogSetup.h"
#include "common/ProductPaths.h"
#include "support/wrapped_home.h"
#include "talk/base/logoptions.h"

RUN_TESTS_IN_WRAPPED_HOME();

namespace {

namespace fs = boost::filesystem;

const int kFilesPerAge = 1000;
const std::time_t kEightDays = 8 * 86400;

void addFiles(const fs::path& dir, const std::string& prefix, std::time_t written) {
    for (int i = 0; i < kFilesPerAge; ++i) {
        const fs::path file = dir / (prefix + std::to_string(i) + ".log");
        std::ofstream(file.string()) << "line\n";
        fs::last_write_time(file, written);
    }
}

// The newest files stay; the old ones are made again for each round.
fs::path logDirWithNewFiles() {
    const fs::path dir = qmkhelpers::getLogDir();
    boost::system::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    addFiles(dir, "new", std::time(nullptr) - 3600);
    return dir;
}

void BM_FirstInstanceLogSetUp(benchmark::State& state) {
    const fs::path dir = logDirWithNewFiles();
    for (auto _ : state) {
        state.PauseTiming();
        addFiles(dir, "old", std::time(nullptr) - kEightDays);
        talk_base::SetLogConfigured(false);
        state.ResumeTiming();

        initPluginLogging();

        state.PauseTiming();
        if (!talk_base::IsLogConfigured()) state.SkipWithError("set-up failed");
        talk_base::ShutDownLogFile();
        for (fs::directory_iterator it(dir), end; it != end; ++it)
            if (it->path().filename().string().rfind("qmkinstallplugin.", 0) == 0) fs::remove(it->path());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstInstanceLogSetUp)->Unit(benchmark::kMillisecond)->Iterations(40);

// Lists the directory; with `cutoff`, also unlinks the regular files written
// before it. Answers the count of regular files seen.
size_t listDir(const fs::path& dir, std::time_t cutoff = 0) {
    DIR* listing = opendir(dir.c_str());
    size_t regular = 0;
    while (dirent* entry = readdir(listing)) {
        struct stat info;
        const std::string path = dir.string() + "/" + entry->d_name;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        ++regular;
        if (info.st_mtime < cutoff) unlink(path.c_str());
    }
    closedir(listing);
    return regular;
}

void BM_Baseline_ListWithReaddirAndStat(benchmark::State& state) {
    const fs::path dir = logDirWithNewFiles();
    addFiles(dir, "old", std::time(nullptr) - kEightDays);
    for (auto _ : state) benchmark::DoNotOptimize(listDir(dir));
}
BENCHMARK(BM_Baseline_ListWithReaddirAndStat)->Unit(benchmark::kMillisecond);

// For scale: the same listing that also unlinks the 1,000 old files, the
// part of the set-up no implementation can skip.
void BM_Reference_ListAndUnlinkOld(benchmark::State& state) {
    const fs::path dir = logDirWithNewFiles();
    for (auto _ : state) {
        state.PauseTiming();
        addFiles(dir, "old", std::time(nullptr) - kEightDays);
        state.ResumeTiming();
        benchmark::DoNotOptimize(listDir(dir, std::time(nullptr) - 7 * 86400));
    }
}
BENCHMARK(BM_Reference_ListAndUnlinkOld)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
