#pragma once
// Runs an external program without a shell and waits for it: the arguments
// reach it exactly as given, so nothing in them (quotes, "$(...)", "`")
// is ever interpreted. The program gets the caller's descriptors 0, 1 and 2
// and no other. Any thread; blocks the calling thread until the program
// ends.
#include <string>
#include <sys/types.h>
#include <vector>

namespace qmkhelpers {

// Starts args[0], looked up on PATH, with args as its argument list, and
// returns its wait status as system(3) gives it: 0 for success, the exit
// status shifted left by 8, or the signal. A program that cannot be started
// gives 127 << 8, as a shell reports it; -1 when the status cannot be had.
int runProgram(const std::vector<std::string>& args);

// The two halves of runProgram, for a caller that reads the program's
// output meanwhile. startProgram gives the program `output` as its standard
// output when it is not -1 (the caller's own otherwise) and returns its
// process id, or -1 when it could not be started. waitForProgram returns
// the wait status as runProgram does (-1 when it cannot be had).
pid_t startProgram(const std::vector<std::string>& args, int output = -1);
int waitForProgram(pid_t program);

}  // namespace qmkhelpers
