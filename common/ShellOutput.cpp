#include "common/ShellOutput.h"

#include "common/ProgramRunner.h"

#include <fcntl.h>
#include <unistd.h>

namespace qmkhelpers {

ShellOutput::ShellOutput(const std::string& command) {
    // Close-on-exec on both ends: a program that another thread starts
    // meanwhile must not hold the write end, or the reader never sees the
    // end of the output. The shell gets the write end as its output only.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    shell = startProgram({"/bin/sh", "-c", command}, ends[1]);
    close(ends[1]);
    if (shell == -1 || !(output = fdopen(ends[0], "r"))) close(ends[0]);
}

ShellOutput::~ShellOutput() {
    if (output) std::fclose(output);
    if (shell != -1) waitForProgram(shell);
}

}  // namespace qmkhelpers
