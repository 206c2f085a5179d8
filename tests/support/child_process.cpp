/*
 * Runs a program as a child process with stdin on /dev/null and its stdout and stderr captured
 * through pipes. The constructor forks and execs, then blocks on a close-on-exec pipe that is
 * empty when exec succeeds and that carries errno when it fails, so a program that cannot start
 * throws at once. pump moves whatever output is ready into two buffers; readLine takes complete
 * lines from the stdout buffer, and wait or terminate reap the child, which is killed once the
 * deadline passes. The destructor kills and reaps a child that is still running, and runProgram
 * combines start, wait and the copying of the output.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <map>
#include <stdexcept>

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// The variables in extra replace inherited variables of the same name: PATH=/x in extra overrides
// PATH=/bin. The map keeps the result sorted by name and drops any entry that has no '='.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::map<std::string, std::string> vars;
    auto put = [&](const std::string& entry) {
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry;
    };
    for (char** e = environ; *e; ++e) put(*e);
    for (const auto& e : extra) put(e);
    std::vector<std::string> out;
    for (auto& kv : vars) out.push_back(kv.second);
    return out;
}

// The pointers point into strings, so they stay valid only while that vector is not changed; the
// final null ends the list that exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(&s[0]);
    p.push_back(nullptr);
    return p;
}

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Follows the shell convention: a child killed by SIGKILL (9) gives 137, and any other status
    // gives -1.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    if (argv.empty()) throw std::runtime_error("ChildProcess: no program");
    int outPipe[2], errPipe[2], execPipe[2];
    // With O_CLOEXEC, a successful exec closes the write end of the exec pipe in the child, which
    // is what lets the parent's read return 0.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(execPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("ChildProcess: pipe failed");
    // The argument and environment arrays are built before the fork, so the child only calls dup2,
    // open, setpgid and exec.
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = mergedEnvironment(env);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(envs);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("ChildProcess: fork failed");
    if (pid_ == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        setpgid(0, 0);  // its own group: a terminal's signals stay with the test
        execvpe(argp[0], argp.data(), envp.data());
        int e = errno;
        // Reports the exec failure to the parent before the child exits with 127.
        ssize_t ignored = write(execPipe[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(execPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    int execErrno = 0;
    // Blocks until exec either succeeds, when the pipe closes and the read gives 0 bytes, or
    // fails, when the read gives errno.
    ssize_t n = read(execPipe[0], &execErrno, sizeof execErrno);
    close(execPipe[0]);
    if (n == static_cast<ssize_t>(sizeof execErrno)) {
        // The failed child is reaped and its pipes closed before the throw, because a constructor
        // that throws runs no destructor.
        reap(true);
        close(outFd_);
        close(errFd_);
        outFd_ = errFd_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(execErrno));
    }
}

ChildProcess::~ChildProcess() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

// Retries when a signal interrupts the wait; once exited_ is set the status is kept, and every
// later call returns true at once.
bool ChildProcess::reap(bool block) {
    if (exited_) return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        exited_ = true;
        status_ = decodeStatus(status);
    }
    return exited_;
}

bool ChildProcess::pump(std::chrono::milliseconds timeout) {
    pollfd fds[2];
    int n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    if (n == 0) return false;
    // If the poll times out or fails, the call returns true without reading anything.
    int r = poll(fds, static_cast<nfds_t>(n), static_cast<int>(timeout.count()));
    if (r <= 0) return true;
    for (int i = 0; i < n; ++i) {
        // POLLHUP and POLLERR are included so that a closed pipe is read, gives 0 bytes, and is
        // then closed here.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        ssize_t got = read(fds[i].fd, buf, sizeof buf);
        const bool isOut = fds[i].fd == outFd_;
        if (got > 0) {
            (isOut ? out_ : err_).append(buf, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // End of file or a hard read error closes that descriptor and marks it -1, so later
            // polls leave it out.
            close(fds[i].fd);
            (isOut ? outFd_ : errFd_) = -1;
        }
    }
    return outFd_ >= 0 || errFd_ >= 0;
}

// lineStart_ marks the part of out_ already taken, so out() still returns all of the output. With
// "a\nb" it gives "a" and leaves "b" until a newline arrives; it returns false on the deadline or
// when stdout closes first.
bool ChildProcess::readLine(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const size_t nl = out_.find('\n', lineStart_);
        if (nl != std::string::npos) {
            line = out_.substr(lineStart_, nl - lineStart_);
            lineStart_ = nl + 1;
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || outFd_ < 0) return false;
        pump(left);
    }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (reap(false)) {
            // Take what it wrote before it ended; a pipe kept open by a
            // process it left behind must not hold the caller up.
            while ((outFd_ >= 0 || errFd_ >= 0) && pumpReady()) {
            }
            return status_;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(pid_, SIGKILL);
            reap(true);
            return -1;
        }
        // Waiting in steps of at most 20 ms notices the exit soon, even while the pipes stay open.
        const auto step = std::min(left, std::chrono::milliseconds(20));
        if (outFd_ >= 0 || errFd_ >= 0) {
            pump(step);
        } else {
            poll(nullptr, 0, static_cast<int>(step.count()));  // output closed: look for the exit in short steps
        }
    }
}

// Returns true only if a pipe is still open and new output arrived, so the drain loop in wait
// stops once nothing more is ready at once.
bool ChildProcess::pumpReady() {
    const size_t before = out_.size() + err_.size();
    const bool open = pump(std::chrono::milliseconds(0));
    return open && out_.size() + err_.size() != before;
}

// If the child outlives the grace period after SIGTERM, wait kills it with SIGKILL and returns -1.
int ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (!exited_) kill(pid_, SIGTERM);
    return wait(grace);
}

int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& out,
               std::string& err, std::chrono::milliseconds timeout) {
    // Throws if the program cannot start, and the output is copied only after the wait has ended.
    ChildProcess child(argv, env);
    int status = child.wait(timeout);
    out = child.out();
    err = child.err();
    return status;
}

}  // namespace testsupport
