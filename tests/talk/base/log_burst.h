#pragma once
// Logs `lines` LS_INFO lines from each of `threads` threads, for the
// programs and libraries that check what reaches the log file when the
// process exits or the library is unloaded. Each line's text is
// "burst thread <t> line <i>".
#include <thread>
#include <vector>

#include "talk/base/logging.h"

namespace testsupport {

inline void LogBurst(int threads, int lines) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, lines] {
            for (int i = 0; i < lines; ++i) LOG(LS_INFO) << "burst thread " << t << " line " << i;
        });
    }
    for (std::thread& worker : workers) worker.join();
}

}  // namespace testsupport
