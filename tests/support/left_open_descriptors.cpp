/*
 * Sets up descriptors left open without close-on-exec (both ends of a pipe and a copy at 1500),
 * and checks the list of open descriptors a stub recorded against them and the standard three.
 */
#include "support/left_open_descriptors.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace testsupport {

// Writes the list to the script's own path plus ".fds", one descriptor number per line.
const char* const kRecordOpenDescriptors = "/bin/ls /proc/$$/fd > \"$0.fds\"\n";

LeftOpenDescriptors::LeftOpenDescriptors() {
    int ends[2];
    EXPECT_EQ(0, pipe(ends)) << "a pipe without close-on-exec";
    fds_ = {ends[0], ends[1]};
    rlimit limit;
    EXPECT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    // Descriptor 1500 needs a soft limit above it; the limit is raised to 2048 only when the hard
    // limit allows.
    if (limit.rlim_cur < 2048 && limit.rlim_max >= 2048) {
        limit.rlim_cur = 2048;
        EXPECT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    }
    EXPECT_EQ(1500, dup2(ends[1], 1500));
    fds_.push_back(1500);
}

LeftOpenDescriptors::~LeftOpenDescriptors() {
    for (int fd : fds_) close(fd);
}

void LeftOpenDescriptors::expectOnlyStandardIn(const std::vector<int>& open) const {
    ASSERT_FALSE(open.empty()) << "the stub listed nothing";
    const auto isOpen = [&open](int fd) { return std::find(open.begin(), open.end(), fd) != open.end(); };
    for (int fd : {0, 1, 2}) EXPECT_TRUE(isOpen(fd)) << "standard descriptor " << fd << " is not open in the stub";
    for (int fd : fds_) EXPECT_FALSE(isOpen(fd)) << "descriptor " << fd << " reached the stub";
}

std::vector<int> DescriptorsOpenIn(const StubPrograms& stubs, const std::string& name) {
    std::vector<int> fds;
    std::istringstream in(readFile(stubs.dir() + "/" + name + ".fds"));
    // Reading stops at the first text that is not a number.
    for (int fd; in >> fd;) fds.push_back(fd);
    return fds;
}

}  // namespace testsupport
