#include "talk/base/physicalsocketserver.h"

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>

#include "talk/base/eventdispatcher.h"
#include "talk/base/logging.h"

namespace talk_base {

namespace {

int64_t NowMicros() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// The poll time-out for what is left of a wait, rounded up so that the last
// fraction of a millisecond is slept rather than spun.
int PollTimeout(int64_t remaining_us) {
    return static_cast<int>((remaining_us + 999) / 1000);
}

// Logs the failure of a wait (under the name of the call it replaces, as the
// log's readers know it) and ends the wait with false.
bool WaitFailed(int error) {
    LOG_LINE(LS_ERROR, "physicalsocketserver", 1295, ERRKIND_ERRNO, error) << "select";
    return false;
}

}  // namespace

PhysicalSocketServer::PhysicalSocketServer() {
    signaler_.reset(new Signaler(this, &keep_waiting_));
}

PhysicalSocketServer::~PhysicalSocketServer() {
    signal_dispatcher_.reset();
    signaler_.reset();
}

void PhysicalSocketServer::AddDispatcher(Dispatcher* dispatcher) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (std::find(dispatchers_.begin(), dispatchers_.end(), dispatcher) == dispatchers_.end())
        dispatchers_.push_back(dispatcher);
}

void PhysicalSocketServer::RemoveDispatcher(Dispatcher* dispatcher) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = std::find(dispatchers_.begin(), dispatchers_.end(), dispatcher);
    if (it != dispatchers_.end()) dispatchers_.erase(it);
}

PosixSignalDispatcher* PhysicalSocketServer::CurrentSignalDispatcher() {
    return signal_dispatcher_.get();
}

void PhysicalSocketServer::Interrupt() { signaler_->Raise(); }

void PhysicalSocketServer::CollectDescriptors(bool process_io) {
    pollfds_.clear();
    for (size_t i = 0; i < dispatchers_.size(); ++i) {
        Dispatcher* dispatcher = dispatchers_[i];
        if (!process_io && dispatcher != signaler_.get()) continue;
        const uint32_t wanted = dispatcher->WantedEvents();
        short events = 0;
        if (wanted & (EVENT_READ | EVENT_ACCEPT)) events |= POLLIN;
        if (wanted & (EVENT_WRITE | EVENT_CONNECT)) events |= POLLOUT;
        if (events) pollfds_.push_back(pollfd{dispatcher->Descriptor(), events, 0});
    }
}

void PhysicalSocketServer::DispatchReady() {
    // The array is walked by position and its length read afresh, so a
    // handler may add or remove dispatchers.
    for (size_t i = 0; i < dispatchers_.size(); ++i) {
        Dispatcher* dispatcher = dispatchers_[i];
        const int fd = dispatcher->Descriptor();
        auto entry = std::find_if(pollfds_.begin(), pollfds_.end(), [fd](const pollfd& p) {
            return p.fd == fd && p.revents != 0;
        });
        if (entry == pollfds_.end()) continue;
        const bool readable = (entry->events & POLLIN) && (entry->revents & (POLLIN | POLLHUP | POLLERR));
        const bool writable = (entry->events & POLLOUT) && (entry->revents & (POLLOUT | POLLHUP | POLLERR));
        entry->revents = 0;  // served: a second dispatcher on it sees nothing
        if (!readable && !writable) continue;

        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = 0;  // no socket

        const uint32_t wanted = dispatcher->WantedEvents();
        uint32_t flags = 0;
        if (readable) {
            if (wanted & EVENT_ACCEPT)
                flags = EVENT_ACCEPT;
            else if (error != 0 || dispatcher->DescriptorClosed())
                flags = EVENT_CLOSE;
            else
                flags = EVENT_READ;
        }
        if (writable) {
            if (wanted & EVENT_CONNECT)
                flags |= error != 0 ? EVENT_CLOSE : EVENT_CONNECT;
            else
                flags |= EVENT_WRITE;
        }
        if (flags != 0) {
            dispatcher->BeforeEvents(flags);
            dispatcher->HandleEvents(flags, error);
        }
    }
}

bool PhysicalSocketServer::WaitForEvents(int32_t wait_ms, bool process_io) {
    const bool limited = wait_ms != -1;
    int64_t stop_us = 0;
    int timeout = -1;
    if (limited) {
        if (wait_ms < 0) {
            // A negative time-out other than "without limit" is a caller's
            // mistake; fail the wait visibly instead of waiting for ever.
            return WaitFailed(EINVAL);
        }
        stop_us = NowMicros() + static_cast<int64_t>(wait_ms) * 1000;
        timeout = wait_ms;
    }

    keep_waiting_ = true;
    while (true) {
        {
            std::lock_guard<std::recursive_mutex> hold(lock_);
            CollectDescriptors(process_io);
        }

        const int ready = poll(pollfds_.data(), pollfds_.size(), timeout);
        if (ready < 0 && errno != EINTR) return WaitFailed(errno);
        if (ready == 0) return true;  // time is up
        if (ready > 0) {
            // A descriptor that is not open fails the whole wait, as it
            // would for select.
            for (const pollfd& p : pollfds_) {
                if (p.revents & POLLNVAL) return WaitFailed(EBADF);
            }
            std::lock_guard<std::recursive_mutex> hold(lock_);
            DispatchReady();
        }

        if (!keep_waiting_) return true;
        if (limited) {
            // Time is up even when some descriptor keeps being ready: a
            // dispatcher that is always ready must not hold the wait for ever.
            const int64_t remaining_us = stop_us - NowMicros();
            if (remaining_us <= 0) return true;
            timeout = PollTimeout(remaining_us);
        }
    }
}

bool PhysicalSocketServer::InstallSignalHandler(int signum, PosixSignalHandler handler) {
    if (handler == SIG_DFL || handler == SIG_IGN) {
        if (!SetSignalAction(signum, handler)) return false;
        if (signal_dispatcher_) {
            signal_dispatcher_->ClearHandler(signum);
            if (!signal_dispatcher_->HasHandlers()) signal_dispatcher_.reset();
        }
        return true;
    }
    if (!signal_dispatcher_) signal_dispatcher_.reset(new PosixSignalDispatcher(this));
    signal_dispatcher_->SetHandler(signum, handler);
    return SetSignalAction(signum, &RecordPosixSignal);
}

}  // namespace talk_base
