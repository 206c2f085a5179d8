/*
 * Routes POSIX signals into socket-server waits. The handler installed through SetSignalAction
 * only marks the signal in a flag table and writes one byte to a process-wide non-blocking pipe. A
 * PosixSignalDispatcher registered with its server waits for the pipe's read end to become
 * readable and drains bytes in BeforeEvents. HandleEvents then clears each flag and calls that
 * signal's handler on the waiting thread. Signals that arrive between waits are served in one
 * pass, in order of signal number, each at most once.
 */
#include "talk/base/posixsignal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "talk/base/logging.h"
#include "talk/base/physicalsocketserver.h"

namespace talk_base {

namespace {
// Made before every other global of the library and so closed after all of
// them (the thread registry's wrapper still owns a server at exit).
__attribute__((init_priority(101))) PosixSignalPipe g_signal_pipe;
}  // namespace

PosixSignalPipe::PosixSignalPipe() {
    for (auto& flag : received) flag.store(0, std::memory_order_relaxed);
    int fds[2];
    // Close-on-exec keeps programs the process starts from inheriting either end.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        LOG_AT_ERRNO("physicalsocketserver", 647, LS_ERROR) << "pipe failed";
        return;
    }
    read_fd = fds[0];
    write_fd = fds[1];
    // Both ends are non-blocking so that the signal handler never blocks on a full pipe and
    // draining an empty pipe never holds the wait.
    if (fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
        LOG_AT_ERRNO("physicalsocketserver", 651, LS_WARNING) << "fcntl #1 failed";
    }
    if (fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) {
        LOG_AT_ERRNO("physicalsocketserver", 654, LS_WARNING) << "fcntl #2 failed";
    }
}

PosixSignalPipe::~PosixSignalPipe() {
    // exchange clears the stored descriptors first, so a signal arriving during teardown reads -1
    // and skips the write.
    const int r = read_fd.exchange(-1);
    const int w = write_fd.exchange(-1);
    if (r >= 0) close(r);
    if (w >= 0) close(w);
}

PosixSignalPipe& PosixSignalPipe::Instance() { return g_signal_pipe; }

void RecordPosixSignal(int signum) {
    if (signum < 0 || signum >= PosixSignalPipe::kSignalCount) return;
    // The interrupted code must find errno as it left it.
    const int saved_errno = errno;
    // The flag is set before the byte is written, so by the time the wake-up is read the mark is
    // already there.
    g_signal_pipe.received[signum].store(1);
    const unsigned char zero = 0;
    const int fd = g_signal_pipe.write_fd.load();
    if (fd >= 0 && write(fd, &zero, 1) < 0) {
        // A full pipe already holds a wake-up; the mark above is what counts.
    }
    errno = saved_errno;
}

bool SetSignalAction(int signum, PosixSignalHandler handler) {
    struct sigaction action = {};
    if (sigemptyset(&action.sa_mask) != 0) {
        LOG_AT_ERRNO("physicalsocketserver", 1422, LS_ERROR) << "Couldn't set mask";
        return false;
    }
    action.sa_handler = handler;
    // SA_RESTART lets interrupted system calls resume instead of failing with EINTR; the empty
    // mask blocks no other signals during the handler.
    action.sa_flags = SA_RESTART;
    if (sigaction(signum, &action, nullptr) != 0) {
        LOG_AT_ERRNO("physicalsocketserver", 1431, LS_ERROR) << "Couldn't set sigaction";
        return false;
    }
    return true;
}

PosixSignalDispatcher::PosixSignalDispatcher(PhysicalSocketServer* owner) : owner_(owner) {
    owner_->AddDispatcher(this);
}

PosixSignalDispatcher::~PosixSignalDispatcher() { owner_->RemoveDispatcher(this); }

void PosixSignalDispatcher::SetHandler(int signum, PosixSignalHandler handler) {
    handlers_[signum] = handler;
}

void PosixSignalDispatcher::ClearHandler(int signum) { handlers_.erase(signum); }

bool PosixSignalDispatcher::HasHandlers() const { return !handlers_.empty(); }

uint32_t PosixSignalDispatcher::WantedEvents() { return EVENT_READ; }

void PosixSignalDispatcher::BeforeEvents(uint32_t) {
    unsigned char buf[16];
    // At most 16 bytes are drained per wake-up. Leftover bytes only cause an extra pass, since the
    // flags, not the bytes, decide which handlers run.
    const ssize_t got = read(Descriptor(), buf, sizeof buf);
    if (got < 0) {
        LOG_AT_ERRNO("physicalsocketserver", 720, LS_WARNING) << "Error in read()";
    } else if (got == 0) {
        LOG_AT("physicalsocketserver", 722, LS_WARNING) << "Should have read at least one byte";
    }
}

void PosixSignalDispatcher::HandleEvents(uint32_t, int) {
    for (int signum = 0; signum < PosixSignalPipe::kSignalCount; ++signum) {
        // exchange clears the mark atomically, so a signal arriving while its handler runs is
        // marked again and served on the next pass.
        if (!g_signal_pipe.received[signum].exchange(0)) continue;
        auto it = handlers_.find(signum);
        if (it != handlers_.end()) {
            it->second(signum);
        } else {
            LOG_AT("physicalsocketserver", 736, LS_INFO) << "Received signal with no handler: " << signum;
        }
    }
}

int PosixSignalDispatcher::Descriptor() { return g_signal_pipe.read_fd.load(); }

bool PosixSignalDispatcher::DescriptorClosed() { return false; }

}  // namespace talk_base
