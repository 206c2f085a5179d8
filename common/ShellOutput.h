#pragma once
// A shell command whose standard output the caller reads, as popen(command,
// "r") gives it, but started with only the standard descriptors: whatever
// the browser left open without close-on-exec does not reach the shell or
// its pipeline.
//
// Owned by the caller, on the stack of one thread; that thread alone uses
// it. The destructor closes the pipe and waits for the shell to end.
// Nothing raises.
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace qmkhelpers {

class ShellOutput {
public:
    explicit ShellOutput(const std::string& command);
    ~ShellOutput();
    ShellOutput(const ShellOutput&) = delete;
    ShellOutput& operator=(const ShellOutput&) = delete;

    // The read end of the command's output; null when the pipe could not be
    // made or "/bin/sh" not started.
    FILE* stream() const { return output; }

private:
    FILE* output = nullptr;
    pid_t shell = -1;
};

}  // namespace qmkhelpers
