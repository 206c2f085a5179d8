#pragma once
// An IPv4 socket over one descriptor of the system, made by a
// PhysicalSocketServer. Its operations are the system calls; it remembers
// which readiness events its dispatcher should wait for (a
// SocketDispatcher turns them into signals) and resolves host names with
// an AsyncResolver before connecting. Belongs to the thread that runs its
// server's waits; destroying it closes the descriptor.
#include <sys/socket.h>

#include <cstdint>

#include "talk/base/sigslot.h"
#include "talk/base/socket.h"

namespace talk_base {

class AsyncResolver;
class PhysicalSocketServer;
class SignalThread;

class PhysicalSocket : public AsyncSocket, public sigslot::has_slots<> {
public:
    // Over `descriptor` when given: a connected socket (an accepted one),
    // waiting to read and write.
    explicit PhysicalSocket(PhysicalSocketServer* server, int descriptor = -1);
    ~PhysicalSocket() override;
    PhysicalSocket(const PhysicalSocket&) = delete;
    PhysicalSocket& operator=(const PhysicalSocket&) = delete;

    SocketAddress GetLocalAddress() const override;
    SocketAddress GetRemoteAddress() const override;
    int Bind(const SocketAddress& address) override;
    int Connect(const SocketAddress& address) override;
    int Send(const void* data, size_t length) override;
    int SendTo(const void* data, size_t length, const SocketAddress& address) override;
    // A stream whose peer closed answers -1 with EWOULDBLOCK: the close is
    // reported by the server's next wait.
    int Recv(void* buffer, size_t size) override;
    int RecvFrom(void* buffer, size_t size, SocketAddress* from) override;
    int Listen(int backlog) override;
    AsyncSocket* Accept(SocketAddress* from) override;
    int Close() override;
    int LastError() const override { return error_; }
    void SetLastError(int error) override { error_ = error; }
    SocketState State() const override { return state_; }
    int PathMtu(uint16_t* mtu) override;
    int ReadOption(SocketOption option, int* value) override;
    int WriteOption(SocketOption option, int value) override;

    // Closes any descriptor it had and makes a new one of `type`.
    virtual bool Open(int type);

protected:
    void EnableEvents(uint32_t events) { enabled_events_ |= events; }
    void DisableEvents(uint32_t events) { enabled_events_ &= ~events; }

    PhysicalSocketServer* server_;  // not owned
    int descriptor_;
    uint32_t enabled_events_ = 0;  // DispatcherEvent flags to wait for
    bool datagram_ = false;
    int error_ = 0;
    SocketState state_ = SOCKET_CLOSED;

private:
    // getsockname or getpeername; a warning and a cleared address when the
    // system cannot tell.
    SocketAddress AskAddress(int (*ask)(int, sockaddr*, socklen_t*), const char* failure,
                             int line) const;
    int ConnectTo(const SocketAddress& address);
    void OnResolved(SignalThread* resolver);
    void DropResolver();

    AsyncResolver* resolver_ = nullptr;
};

}  // namespace talk_base
