#pragma once
// What this process holds right now, read from /proc/self: open descriptors,
// threads and resident memory. Printed after each run so a test can see
// whether repeated page loads make any of them grow.
#include <string>

struct ProcessStats {
    long fds = -1;
    long threads = -1;
    long rssKb = -1;
};

ProcessStats readProcessStats();
std::string formatProcessStats(const ProcessStats& s);  // "fds=N threads=N rss_kb=N"
