#pragma once
// Descriptors that a browser may leave open without close-on-exec, for
// tests that a program the plug-in starts does not inherit them: both ends
// of a pipe, and a copy far up, past the range a naive close loop covers.
// Also the stub script line and reader that tell which descriptors a stub
// had open.
#include <string>
#include <vector>

#include "support/stub_programs.h"

namespace testsupport {

class LeftOpenDescriptors {
public:
    LeftOpenDescriptors();  // raises RLIMIT_NOFILE when it must; fails the test on error
    ~LeftOpenDescriptors();
    LeftOpenDescriptors(const LeftOpenDescriptors&) = delete;
    LeftOpenDescriptors& operator=(const LeftOpenDescriptors&) = delete;

    // Fails the test unless `open`, what a stub had open, holds 0, 1 and 2
    // and none of these.
    void expectOnlyStandardIn(const std::vector<int>& open) const;

private:
    std::vector<int> fds_;
};

// A line of a stub's script that writes the descriptors open in the stub to
// its record (through /bin/ls, so that a stub named "ls" may use it). $$ is
// the stub's own shell, which keeps its script open on a descriptor of its
// own with close-on-exec, and no inherited one.
extern const char* const kRecordOpenDescriptors;

// The descriptors that stub `name` recorded with that line.
std::vector<int> DescriptorsOpenIn(const StubPrograms& stubs, const std::string& name);

}  // namespace testsupport
