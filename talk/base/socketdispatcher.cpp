/*
 * Ties a PhysicalSocket to its server's event loop. Open or Initialize registers the socket and
 * makes it non-blocking. The server then reads WantedEvents, calls BeforeEvents to update the
 * state and calls HandleEvents to emit the signals. Close unregisters before the descriptor is
 * closed. The alive_ pointer lets HandleEvents notice that a slot deleted the socket.
 */
#include "talk/base/socketdispatcher.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>

#include "talk/base/logging.h"
#include "talk/base/physicalsocketserver.h"

namespace talk_base {

namespace {

bool MakeNonBlocking(int descriptor) {
    // The flags are read first so that O_NONBLOCK is added without dropping any flag already set.
    const int flags = fcntl(descriptor, F_GETFL, 0);
    return flags != -1 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

SocketDispatcher::SocketDispatcher(PhysicalSocketServer* server, int descriptor)
    : PhysicalSocket(server, descriptor) {}

SocketDispatcher::~SocketDispatcher() {
    // Clearing the flag tells a HandleEvents call still under way that the socket is gone.
    if (alive_) *alive_ = false;
    SocketDispatcher::Close();
}

bool SocketDispatcher::Initialize() {
    // Registration happens even when making the descriptor non-blocking then fails.
    server_->AddDispatcher(this);
    return MakeNonBlocking(descriptor_);
}

bool SocketDispatcher::Open(int type) {
    if (!PhysicalSocket::Open(type)) return false;
    return Initialize();
}

int SocketDispatcher::Close() {
    // -1 means never opened or already closed, so the server is left alone and 0 is returned.
    if (descriptor_ == -1) return 0;
    server_->RemoveDispatcher(this);
    return PhysicalSocket::Close();
}

uint32_t SocketDispatcher::WantedEvents() { return enabled_events_; }

void SocketDispatcher::BeforeEvents(uint32_t flags) {
    if (flags & EVENT_CONNECT) state_ = SOCKET_CONNECTED;
    // Close is checked last, so a connect and a close in one batch leave SOCKET_CLOSED.
    if (flags & EVENT_CLOSE) state_ = SOCKET_CLOSED;
}

void SocketDispatcher::HandleEvents(uint32_t flags, int error) {
    bool alive = true;
    bool* outer = alive_;
    // Nested calls each install their own flag. The outer flag is restored on return, or cleared
    // when the socket died inside.
    alive_ = &alive;
    // Each emission may delete this socket: stop as soon as it is gone.
    auto report = [&](uint32_t event, auto emit) {
        if (!alive || !(flags & event)) return;
        // Each event is disabled before its signal, so a slot may re-enable it. A close disables
        // all events at once.
        DisableEvents(event == EVENT_CLOSE ? ~0u : event);
        emit();
    };
    report(EVENT_READ, [this] { ReadableSignal.Emit(this); });
    report(EVENT_WRITE, [this] { WritableSignal.Emit(this); });
    report(EVENT_CONNECT, [this] { ConnectedSignal.Emit(this); });
    report(EVENT_ACCEPT, [this] { ReadableSignal.Emit(this); });
    report(EVENT_CLOSE, [this, error] { ClosedSignal.Emit(this, error); });
    if (alive) {
        alive_ = outer;
    } else if (outer) {
        *outer = false;
    }
}

int SocketDispatcher::Descriptor() { return descriptor_; }

bool SocketDispatcher::DescriptorClosed() {
    if (datagram_) return false;
    char byte;
    // MSG_PEEK reads one byte without consuming it. A result of 0 means the peer shut down, and
    // EBADF or ECONNRESET count as closed.
    const ssize_t peeked = recv(descriptor_, &byte, 1, MSG_PEEK);
    if (peeked > 0) return false;
    if (peeked == 0) return true;
    if (errno == EBADF || errno == ECONNRESET) return true;
    LOG_AT_ERRNO("physicalsocketserver", 831, LS_WARNING) << "Assuming benign blocking error";
    // Any other error, such as a would-block, is taken to mean the socket is still open.
    return false;
}

}  // namespace talk_base
