#pragma once
// What a process holds that code which comes and goes (a library loaded and
// unloaded, handlers installed and taken down) could leave behind: open
// descriptors, threads and the thread-specific keys that can still be made.
#include <dirent.h>
#include <pthread.h>

#include <cstddef>
#include <vector>

namespace testsupport {

// Entries of a /proc listing, without "." and "..".
inline size_t ProcEntries(const char* directory) {
    size_t count = 0;
    if (DIR* listing = opendir(directory)) {
        while (dirent* item = readdir(listing))
            if (item->d_name[0] != '.') ++count;
        closedir(listing);
    }
    return count;
}

// The listing's own descriptor is not counted.
inline size_t OpenDescriptors() { return ProcEntries("/proc/self/fd") - 1; }

inline size_t ThreadsNow() { return ProcEntries("/proc/self/task"); }

// Made one by one until the system refuses, then deleted again.
inline size_t FreeThreadKeys() {
    std::vector<pthread_key_t> keys;
    pthread_key_t key;
    while (pthread_key_create(&key, nullptr) == 0) keys.push_back(key);
    for (pthread_key_t made : keys) pthread_key_delete(made);
    return keys.size();
}

}  // namespace testsupport
