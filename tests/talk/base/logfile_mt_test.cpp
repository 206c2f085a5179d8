// Many threads logging at once through the configured log file: every line
// arrives whole, in the log's format, and each thread's lines in the order
// they were written.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log_line.h"
#include "support/temp_dir.h"
#include "talk/base/logging.h"
#include "talk/base/logoptions.h"
#include "talk/base/qmklogger.h"

namespace {

using testsupport::LogLine;

TEST(LogFileMt, EightThreadsOfTenThousandLinesEachArriveWholeAndInOrder) {
    setenv("TZ", "UTC", 1);
    tzset();
    testsupport::TempDir dir;
    const std::string path = dir.file("log");
    talk_base::ApplyLogOptions("info file none debug thread", path.c_str());

    const int kThreads = 8, kLines = 10000;
    std::vector<std::string> thread_ids(kThreads);
    std::vector<std::thread> workers;
    // Every thread writes its first line before any floods the ring: a full
    // ring drops whole lines, and on a loaded machine a late thread could
    // otherwise find it full for all of its lines.
    std::mutex startMutex;
    std::condition_variable started;
    int firstLinesWritten = 0;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            char tid[32];
            snprintf(tid, sizeof(tid), "%lx", static_cast<long>(syscall(SYS_gettid)));
            thread_ids[t] = tid;
            for (int i = 0; i < kLines; ++i) {
                LOG(LS_INFO) << "worker " << t << " line " << i << " with some text to carry";
                if (i == 0) {
                    std::unique_lock<std::mutex> lock(startMutex);
                    ++firstLinesWritten;
                    started.notify_all();
                    started.wait(lock, [&] { return firstLinesWritten == kThreads; });
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    talk_base::ShutDownLogFile();

    std::vector<std::string> lines = testsupport::SplitLines(testsupport::readFile(path));
    // So many lines may reach the file's size limit: then the last line says so.
    LogLine limit;
    if (!lines.empty() && testsupport::ParseLogLine(lines.back(), &limit) && limit.file == "qmklogger.cpp") {
        EXPECT_EQ(limit.level, "WARNING");
        EXPECT_EQ(limit.text, talk_base::QMKLogger::LimitReachedText(8 << 20));
        lines.pop_back();
    }
    std::vector<int> last(kThreads, -1);
    int torn = 0;
    for (const std::string& text : lines) {
        LogLine line;
        int t = -1, i = -1;
        if (!testsupport::ParseLogLine(text, &line) || line.level != "INFO" ||
            line.file != "logfile_mt_test.cpp" ||
            sscanf(line.text.c_str(), "worker %d line %d with some text to carry", &t, &i) != 2 ||
            t < 0 || t >= kThreads) {
            if (++torn <= 3) ADD_FAILURE() << "not a whole line: " << text;
            continue;
        }
        EXPECT_EQ(line.thread, thread_ids[t]);
        EXPECT_GT(i, last[t]) << "thread " << t << " out of order";
        last[t] = i;
    }
    EXPECT_EQ(torn, 0);
    // A full ring drops whole lines; how many were lost is recorded, not
    // judged. Every thread must have got lines through.
    for (int t = 0; t < kThreads; ++t) EXPECT_GE(last[t], 0) << "thread " << t;
    RecordProperty("lines_lost", static_cast<int>(kThreads * kLines - lines.size()));
}

}  // namespace
