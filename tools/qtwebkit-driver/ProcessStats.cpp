#include "ProcessStats.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

namespace {

long countEntries(const char* dir) {
    DIR* d = opendir(dir);
    if (!d) return -1;
    long n = 0;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    }
    closedir(d);
    return n;
}

long residentKb() {
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb;
}

}  // namespace

ProcessStats readProcessStats() {
    ProcessStats s;
    const long fds = countEntries("/proc/self/fd");
    s.fds = fds < 0 ? fds : fds - 1;  // less the descriptor opendir held while listing
    s.threads = countEntries("/proc/self/task");
    s.rssKb = residentKb();
    return s;
}

std::string formatProcessStats(const ProcessStats& s) {
    return "fds=" + std::to_string(s.fds) + " threads=" + std::to_string(s.threads) +
           " rss_kb=" + std::to_string(s.rssKb);
}
