#pragma once
// What this process holds right now, read from /proc/self: open descriptors,
// threads, resident memory, and how many of the descriptors are files that
// have been deleted (a temporary file nobody closed keeps its disk space
// until the process ends). Printed after each run so a test can see whether
// repeated page loads make any of them grow.
#include <string>

struct ProcessStats {
    long fds = -1;
    long threads = -1;
    long rssKb = -1;
    long deletedFiles = -1;
};

ProcessStats readProcessStats();
std::string formatProcessStats(const ProcessStats& s);  // "fds=N threads=N rss_kb=N deleted=N"
