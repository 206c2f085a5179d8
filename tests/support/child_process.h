#pragma once
// A program the test starts and owns: its standard output and error are
// read through pipes, lines can be awaited with a bounded wait, and the
// process is ended (SIGKILL to its own pid) if it is still running when the
// object goes. For the browser engine driver, the page proxy and helper
// processes of the end-to-end tests.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // Starts argv[0] (searched on PATH when it has no "/") with the current
    // environment plus `env` ("NAME=value" entries replace or add).
    // Throws std::runtime_error when the program cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for the next whole line of standard output (without its newline);
    // false at end of output or when the time runs out.
    bool readLine(std::string& line, std::chrono::milliseconds timeout);
    // Waits for the process to end, reading all its output meanwhile. The
    // result is the exit status, 128 + signal number for a process killed by
    // a signal, or -1 when it did not end in time (it is killed then).
    int wait(std::chrono::milliseconds timeout);
    // SIGTERM, then wait (SIGKILL after `grace`).
    int terminate(std::chrono::milliseconds grace = std::chrono::seconds(5));

    // Everything read so far.
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // Reads what is available; returns false when both pipes are closed.
    bool pump(std::chrono::milliseconds timeout);
    // Reads what is ready now; true when something was read.
    bool pumpReady();
    bool reap(bool block);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string out_;
    std::string err_;
    size_t lineStart_ = 0;
};

// Runs a program to its end; out/err receive its output.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& out,
               std::string& err, std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace testsupport
