/*
 * Each counter reads from /proc/self and gives -1 when its source cannot be opened.
 * readProcessStats collects the counters into a ProcessStats, and formatProcessStats writes them
 * out as key=value pairs.
 */
#include "ProcessStats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

long countEntries(const char* dir) {
    DIR* d = opendir(dir);
    if (!d) return -1;
    long n = 0;
    // Skips "." and ".."; everything else counts as one entry.
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    }
    closedir(d);
    return n;
}

// Descriptors whose target the kernel shows as "<path> (deleted)".
long deletedFiles() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    static const char kMark[] = " (deleted)";
    const size_t markLength = sizeof kMark - 1;
    long n = 0;
    while (dirent* e = readdir(d)) {
        // Skips "." and ".."; the descriptor opendir holds points to the directory itself, so it
        // never ends in the mark.
        if (e->d_name[0] == '.') continue;
        char target[4096];
        // readlinkat does not NUL-terminate, so the match uses the returned length; a failed read
        // returns -1 and fails the length check.
        const ssize_t length = readlinkat(dirfd(d), e->d_name, target, sizeof target);
        if (length >= static_cast<ssize_t>(markLength) &&
            std::memcmp(target + length - markLength, kMark, markLength) == 0)
            ++n;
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
        // Stops at the first VmRSS line; if there is none, kb stays -1.
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb;
}

}  // namespace

ProcessStats readProcessStats() {
    ProcessStats s;
    const long fds = countEntries("/proc/self/fd");
    // Subtracts 1 for the directory's own descriptor, so 5 entries means 4 descriptors held by the
    // process itself.
    s.fds = fds < 0 ? fds : fds - 1;  // less the descriptor opendir held while listing
    s.threads = countEntries("/proc/self/task");
    s.rssKb = residentKb();
    s.deletedFiles = deletedFiles();
    return s;
}

std::string formatProcessStats(const ProcessStats& s) {
    return "fds=" + std::to_string(s.fds) + " threads=" + std::to_string(s.threads) +
           " rss_kb=" + std::to_string(s.rssKb) + " deleted=" + std::to_string(s.deletedFiles);
}
