/*
 * Wraps the system calls of one IPv4 descriptor, copying errno into error_ after each call so
 * LastError can report it. It also keeps enabled_events_ up to date, so that the server's
 * dispatcher knows which readiness to wait for after reads, accepts and blocked writes. Connecting
 * to a name that still needs resolving first starts an AsyncResolver; its completion reaches
 * OnResolved, which either continues with ConnectTo or closes the socket and emits ClosedSignal.
 * Close releases the descriptor, the state, the wanted events and any resolver together, so the
 * socket can be opened again with Open or Connect.
 */
#include "talk/base/physicalsocket.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "talk/base/asyncresolver.h"
#include "talk/base/dispatcher.h"
#include "talk/base/logging.h"
#include "talk/base/physicalsocketserver.h"
#include "talk/base/thread.h"

namespace talk_base {

namespace {

// EINPROGRESS counts too, so a connect still under way is handled like a read or write that would
// block, not as a failure.
bool IsBlockingError(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EINPROGRESS;
}

// The system's level and name for an option; false for unknown options.
bool SystemOption(SocketOption option, int* level, int* name) {
    // An option not listed here falls through to false, and ReadOption and WriteOption then return
    // -1 without any system call.
    switch (option) {
        case OPTION_DONT_FRAGMENT:
            *level = IPPROTO_IP;
            *name = IP_MTU_DISCOVER;
            return true;
        case OPTION_RECEIVE_BUFFER:
            *level = SOL_SOCKET;
            *name = SO_RCVBUF;
            return true;
        case OPTION_SEND_BUFFER:
            *level = SOL_SOCKET;
            *name = SO_SNDBUF;
            return true;
        case OPTION_NO_DELAY:
            *level = IPPROTO_TCP;
            *name = TCP_NODELAY;
            return true;
    }
    return false;
}

}  // namespace

PhysicalSocket::PhysicalSocket(PhysicalSocketServer* server, int descriptor)
    : server_(server), descriptor_(descriptor) {
    // With -1 the socket stays closed and wants no events until Open or Connect; any other
    // descriptor is taken as already connected.
    if (descriptor_ == -1) return;
    state_ = SOCKET_CONNECTED;
    EnableEvents(EVENT_READ | EVENT_WRITE);
    int type = 0;
    socklen_t length = sizeof type;
    // If SO_TYPE cannot be read, datagram_ keeps false, so Recv treats the socket as a stream.
    if (getsockopt(descriptor_, SOL_SOCKET, SO_TYPE, &type, &length) == 0)
        datagram_ = type == SOCK_DGRAM;
}

// Qualified call, so this class's Close runs; from a destructor a derived override would not be
// reached anyway.
PhysicalSocket::~PhysicalSocket() { PhysicalSocket::Close(); }

bool PhysicalSocket::Open(int type) {
    // Releases any earlier descriptor and resolver and resets the state to closed before the new
    // descriptor is made.
    Close();
    // Close-on-exec: programs the process starts must not keep it open.
    descriptor_ = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    error_ = errno;
    datagram_ = type == SOCK_DGRAM;
    // A datagram socket has no connect step, so it wants reads and writes at once; a stream socket
    // waits until ConnectTo or Listen enables its events.
    if (datagram_) EnableEvents(EVENT_READ | EVENT_WRITE);
    return descriptor_ != -1;
}

SocketAddress PhysicalSocket::GetLocalAddress() const {
    return AskAddress(&getsockname, "GetLocalAddress: unable to get local addr, socket=", 155);
}

SocketAddress PhysicalSocket::GetRemoteAddress() const {
    return AskAddress(&getpeername, "GetRemoteAddress: unable to get remote addr, socket=", 170);
}

// Serves both address getters: ask fills a sockaddr_in, and on failure the warning names the
// descriptor and a default SocketAddress is returned.
SocketAddress PhysicalSocket::AskAddress(int (*ask)(int, sockaddr*, socklen_t*),
                                         const char* failure, int line) const {
    SocketAddress address;
    sockaddr_in record;
    socklen_t length = sizeof record;
    if (ask(descriptor_, reinterpret_cast<sockaddr*>(&record), &length) == 0) {
        address.FromSockaddrIn(record);
    } else {
        LOG_AT("physicalsocketserver", line, LS_WARNING) << failure << descriptor_;
    }
    return address;
}

int PhysicalSocket::Bind(const SocketAddress& address) {
    sockaddr_in record;
    address.ToSockaddrIn(&record);
    const int result = bind(descriptor_, reinterpret_cast<sockaddr*>(&record), sizeof record);
    error_ = errno;
    return result;
}

int PhysicalSocket::Connect(const SocketAddress& address) {
    // A socket never opened becomes a TCP stream here; if that fails, error_ already holds Open's
    // errno.
    if (descriptor_ == -1 && !Open(SOCK_STREAM)) return -1;
    // A literal address connects at once; only a name goes through the resolver below.
    if (!address.NeedsResolving()) return ConnectTo(address);

    // A second Connect while resolving, connected or listening is refused, since Listen also sets
    // SOCKET_CONNECTING.
    if (state_ != SOCKET_CLOSED) {
        error_ = EALREADY;
        return -1;
    }
    if (!Thread::Current()) {
        // The resolver reports to the calling thread's queue: without one
        // the connection would wait for ever.
        error_ = EINVAL;
        return -1;
    }
    LOG_AT("physicalsocketserver", 201, LS_VERBOSE) << "Resolving addr in PhysicalSocket::Connect";
    // resolver_ holds the resolver until DropResolver discards it; 0 is returned with the state at
    // connecting before the look-up has ended.
    resolver_ = new AsyncResolver;
    resolver_->SetAddress(address);
    resolver_->WorkDoneSignal.Connect(this, &PhysicalSocket::OnResolved);
    resolver_->Begin();
    state_ = SOCKET_CONNECTING;
    return 0;
}

// When connect would block, the socket waits for EVENT_CONNECT, which the server reports once the
// descriptor is writable. Both immediate success and a pending connect also enable reads and
// writes. A hard failure leaves the state and events unchanged.
int PhysicalSocket::ConnectTo(const SocketAddress& address) {
    sockaddr_in record;
    address.ToSockaddrIn(&record);
    const int result = connect(descriptor_, reinterpret_cast<sockaddr*>(&record), sizeof record);
    error_ = errno;
    if (result == 0) {
        state_ = SOCKET_CONNECTED;
    } else if (IsBlockingError(error_)) {
        state_ = SOCKET_CONNECTING;
        EnableEvents(EVENT_CONNECT);
    } else {
        return -1;
    }
    EnableEvents(EVENT_READ | EVENT_WRITE);
    return 0;
}

void PhysicalSocket::OnResolved(SignalThread* thread) {
    // Ignores completions from any resolver other than the current one.
    if (thread != resolver_) return;
    const int error = resolver_->Error();
    if (error != 0) {
        // Close runs before error_ is set because Close overwrites error_ with close()'s errno; it
        // also drops the resolver.
        Close();
        error_ = error;
        ClosedSignal.Emit(this, error);
        return;
    }
    // If connecting to the resolved address fails, the state is forced to closed and listeners
    // receive -1 as the error.
    if (ConnectTo(resolver_->Address()) < 0) {
        state_ = SOCKET_CLOSED;
        error_ = -1;
        ClosedSignal.Emit(this, -1);
    }
}

int PhysicalSocket::Send(const void* data, size_t length) {
    // MSG_NOSIGNAL keeps a send to a peer-closed stream from raising SIGPIPE; the failure comes
    // back as EPIPE instead.
    const int result = static_cast<int>(send(descriptor_, data, length, MSG_NOSIGNAL));
    error_ = errno;
    // Only a would-block failure re-arms EVENT_WRITE, so the socket hears when buffer space is
    // free again.
    if (result < 0 && IsBlockingError(error_)) EnableEvents(EVENT_WRITE);
    return result;
}

int PhysicalSocket::SendTo(const void* data, size_t length, const SocketAddress& address) {
    sockaddr_in record;
    address.ToSockaddrIn(&record);
    const int result = static_cast<int>(sendto(descriptor_, data, length, MSG_NOSIGNAL,
                                               reinterpret_cast<sockaddr*>(&record), sizeof record));
    error_ = errno;
    if (result < 0 && IsBlockingError(error_)) EnableEvents(EVENT_WRITE);
    return result;
}

int PhysicalSocket::Recv(void* buffer, size_t size) {
    const int received = static_cast<int>(recv(descriptor_, buffer, size, 0));
    // Only a stream ends with a read of nothing: an empty datagram is data.
    if (received == 0 && size != 0 && !datagram_) {
        LOG_AT("physicalsocketserver", 322, LS_WARNING) << "EOF from socket; deferring close event";
        EnableEvents(EVENT_READ);  // the next wait sees the close
        // EWOULDBLOCK makes the caller stop reading. The next wait finds the descriptor readable,
        // where the server can turn it into EVENT_CLOSE.
        error_ = EWOULDBLOCK;
        return -1;
    }
    error_ = errno;
    // A would-block error counts as success for re-arming reads. For example, -1 with EAGAIN
    // re-enables EVENT_READ. -1 with ECONNRESET on a stream does not, but a datagram socket
    // re-arms even then so that later datagrams are still reported.
    const bool success = received >= 0 || IsBlockingError(error_);
    if (success || datagram_) EnableEvents(EVENT_READ);
    if (!success) {
        LOG_AT("physicalsocketserver", 335, LS_VERBOSE) << "Recv" << ": " << "Error = " << error_;
    }
    return received;
}

int PhysicalSocket::RecvFrom(void* buffer, size_t size, SocketAddress* from) {
    sockaddr_in record;
    socklen_t length = sizeof record;
    const int received = static_cast<int>(
        recvfrom(descriptor_, buffer, size, 0, reinterpret_cast<sockaddr*>(&record), &length));
    error_ = errno;
    // from is filled only when a datagram arrived; after a failure it keeps its old value.
    if (received >= 0 && from) from->FromSockaddrIn(record);
    const bool success = received >= 0 || IsBlockingError(error_);
    if (success || datagram_) EnableEvents(EVENT_READ);
    if (!success) {
        LOG_AT("physicalsocketserver", 353, LS_VERBOSE) << "RecvFrom" << ": " << "Error = " << error_;
    }
    return received;
}

int PhysicalSocket::Listen(int backlog) {
    const int result = listen(descriptor_, backlog);
    error_ = errno;
    if (result == 0) {
        // A listening socket waits for EVENT_ACCEPT, which the server reports when the descriptor
        // is readable; its state then reads as connecting.
        EnableEvents(EVENT_ACCEPT);
        state_ = SOCKET_CONNECTING;
    }
    return result;
}

AsyncSocket* PhysicalSocket::Accept(SocketAddress* from) {
    sockaddr_in record;
    socklen_t length = sizeof record;
    const int accepted =
        accept4(descriptor_, reinterpret_cast<sockaddr*>(&record), &length, SOCK_CLOEXEC);
    error_ = errno;
    // Also after a failed accept (out of descriptors, a connection aborted
    // meanwhile): the listener must keep hearing about connections.
    EnableEvents(EVENT_ACCEPT);
    if (accepted == -1) return nullptr;
    if (from) from->FromSockaddrIn(record);
    // The server wraps the accepted descriptor in a connected socket that the caller then owns.
    return server_->WrapAccepted(accepted);
}

int PhysicalSocket::Close() {
    // Closing twice is harmless: without a descriptor this returns 0 and leaves error, state and
    // events alone.
    if (descriptor_ == -1) return 0;
    const int result = close(descriptor_);
    error_ = errno;
    descriptor_ = -1;
    state_ = SOCKET_CLOSED;
    // With no wanted events, the dispatcher stops asking about this socket until Open or Connect
    // enable events again.
    enabled_events_ = 0;
    DropResolver();
    return result;
}

void PhysicalSocket::DropResolver() {
    if (!resolver_) return;
    AsyncResolver* resolver = resolver_;
    resolver_ = nullptr;
    // Disconnecting from both sides means a late completion can no longer reach OnResolved on this
    // socket.
    resolver->WorkDoneSignal.DropReceiver(this);
    RemoveSender(&resolver->WorkDoneSignal);
    resolver->Discard(false);  // goes by itself once its look-up ends
}

int PhysicalSocket::PathMtu(uint16_t* mtu) {
    // A remote address that is the any address means there is no peer, so there is no path to
    // measure.
    if (GetRemoteAddress().IsAnyAddress()) {
        error_ = ENOTCONN;
        return -1;
    }
    int value = 0;
    socklen_t length = sizeof value;
    const int result = getsockopt(descriptor_, IPPROTO_IP, IP_MTU, &value, &length);
    if (result < 0) {
        error_ = errno;
        return result;
    }
    // Loopback's MTU is 65,536 on Linux: it must not wrap round to 0.
    *mtu = static_cast<uint16_t>(value > 65535 ? 65535 : value < 0 ? 0 : value);
    return 0;
}

int PhysicalSocket::ReadOption(SocketOption option, int* value) {
    int level = 0, name = 0;
    // A null value or an unknown option fails with -1 and leaves error_ untouched.
    if (!value || !SystemOption(option, &level, &name)) return -1;
    socklen_t length = sizeof *value;
    const int result = getsockopt(descriptor_, level, name, value, &length);
    // The kernel answers a path-MTU discovery mode, and any nonzero mode reads as 1, so
    // IP_PMTUDISC_DO written by WriteOption reads back as 1.
    if (result == 0 && option == OPTION_DONT_FRAGMENT) *value = *value != 0 ? 1 : 0;
    return result;
}

int PhysicalSocket::WriteOption(SocketOption option, int value) {
    int level = 0, name = 0;
    if (!SystemOption(option, &level, &name)) return -1;
    // The caller's boolean becomes a discovery mode: nonzero forbids fragmenting, 0 allows it.
    if (option == OPTION_DONT_FRAGMENT) value = value ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    const int result = setsockopt(descriptor_, level, name, &value, sizeof value);
    error_ = errno;
    return result;
}

}  // namespace talk_base
