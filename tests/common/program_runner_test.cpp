// External programs run by the plug-in (the package manager and the package
// installer) start with the caller's standard descriptors only: whatever
// else the browser left open without close-on-exec stays behind.
#include "common/ProgramRunner.h"

#include "support/stub_programs.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The descriptors the stub found open in itself, as listed by /proc.
std::vector<int> openInStub(const testsupport::StubPrograms& stubs) {
    std::vector<int> fds;
    std::istringstream in(testsupport::readFile(stubs.dir() + "/lister.fds"));
    for (int fd; in >> fd;) fds.push_back(fd);
    return fds;
}

TEST(ProgramRunner, ProgramGetsOnlyTheStandardDescriptors) {
    testsupport::StubPrograms stubs;
    // $$ is the stub's own shell; the shell keeps its script open on a
    // descriptor of its own with close-on-exec, which is no inherited one.
    stubs.addScript("lister", "ls /proc/$$/fd > \"$0.fds\"\n");

    int ends[2];
    ASSERT_EQ(0, pipe(ends)) << "a pipe without close-on-exec, as a browser may leave one";
    // And one far up, past the range a naive close loop covers.
    rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    if (limit.rlim_cur < 2048 && limit.rlim_max >= 2048) {
        limit.rlim_cur = 2048;
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    }
    const int high = dup2(ends[1], 1500);
    ASSERT_EQ(1500, high);

    EXPECT_EQ(0, qmkhelpers::runProgram({"lister"}));
    const std::vector<int> open = openInStub(stubs);
    ASSERT_FALSE(open.empty()) << "the stub listed nothing";
    for (int fd : {0, 1, 2}) EXPECT_NE(std::find(open.begin(), open.end(), fd), open.end()) << fd;
    for (int fd : {ends[0], ends[1], high}) EXPECT_EQ(std::find(open.begin(), open.end(), fd), open.end()) << fd;
    close(ends[0]);
    close(ends[1]);
    close(high);
}

}  // namespace
