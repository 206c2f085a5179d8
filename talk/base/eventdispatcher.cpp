/*
 * Wakes a thread's socket-server wait through a pipe. Raise writes one byte under the lock and
 * sets the signalled flag, and the wait sees the read end readable. BeforeEvents then reads the
 * byte back and clears the flag, and HandleEvents runs: it does nothing here and ends the wait in
 * Signaler. Raises between two waits merge into one byte.
 */
#include "talk/base/eventdispatcher.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "talk/base/logging.h"
#include "talk/base/physicalsocketserver.h"

namespace talk_base {

EventDispatcher::EventDispatcher(PhysicalSocketServer* server) : server_(server) {
    // Close-on-exec: a program the application starts must not inherit (and
    // so keep open) a thread's wake-up pipe.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
        read_fd_ = fds[0];
        write_fd_ = fds[1];
    } else {
        LOG_AT("physicalsocketserver", 529, LS_ERROR) << "pipe failed";
    }
    server_->AddDispatcher(this);
}

EventDispatcher::~EventDispatcher() {
    server_->RemoveDispatcher(this);
    if (read_fd_ >= 0) close(read_fd_);
    if (write_fd_ >= 0) close(write_fd_);
}

void EventDispatcher::Raise() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A byte is already pending, so the wait will wake anyway.
    if (signalled_) return;
    const unsigned char zero = 0;
    ssize_t written;
    do {
        written = write(write_fd_, &zero, 1);
    } while (written < 0 && errno == EINTR);
    // If the write failed the flag stays clear, and the next Raise tries again.
    if (written == 1) signalled_ = true;
}

uint32_t EventDispatcher::WantedEvents() { return EVENT_READ; }

void EventDispatcher::BeforeEvents(uint32_t) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!signalled_) return;
    unsigned char buf[4];
    ssize_t got;
    do {
        got = read(read_fd_, buf, sizeof buf);
    } while (got < 0 && errno == EINTR);
    signalled_ = false;
}

void EventDispatcher::HandleEvents(uint32_t, int) {}

int EventDispatcher::Descriptor() { return read_fd_; }

bool EventDispatcher::DescriptorClosed() { return false; }

Signaler::Signaler(PhysicalSocketServer* server, bool* keep_waiting)
    : EventDispatcher(server), keep_waiting_(keep_waiting) {}

void Signaler::HandleEvents(uint32_t, int) { *keep_waiting_ = false; }

}  // namespace talk_base
