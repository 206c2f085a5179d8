#pragma once
// Wraps an asynchronous socket: every operation goes to it, and its signals
// are emitted again with the adapter as the socket. Base of sockets that
// add behaviour on top of another. Owns the wrapped socket; belongs to the
// wrapped socket's thread.
#include "talk/base/socket.h"

namespace talk_base {

class AsyncSocketAdapter : public AsyncSocket, public sigslot::has_slots<> {
public:
    // `socket` may be null (attach one later); until then every operation
    // fails with ENOTCONN, Close answers 0 and State SOCKET_CLOSED.
    explicit AsyncSocketAdapter(AsyncSocket* socket);
    ~AsyncSocketAdapter() override;
    AsyncSocketAdapter(const AsyncSocketAdapter&) = delete;
    AsyncSocketAdapter& operator=(const AsyncSocketAdapter&) = delete;

    // Takes `socket` (owned) and listens to its signals; a socket wrapped
    // so far is deleted.
    void Attach(AsyncSocket* socket);

    SocketAddress GetLocalAddress() const override;
    SocketAddress GetRemoteAddress() const override;
    int Bind(const SocketAddress& address) override;
    int Connect(const SocketAddress& address) override;
    int Send(const void* data, size_t length) override;
    int SendTo(const void* data, size_t length, const SocketAddress& address) override;
    int Recv(void* buffer, size_t size) override;
    int RecvFrom(void* buffer, size_t size, SocketAddress* from) override;
    int Listen(int backlog) override;
    AsyncSocket* Accept(SocketAddress* from) override;
    int Close() override;
    int LastError() const override;
    void SetLastError(int error) override;
    SocketState State() const override;
    int PathMtu(uint16_t* mtu) override;
    int ReadOption(SocketOption option, int* value) override;
    int WriteOption(SocketOption option, int value) override;

protected:
    virtual void OnConnected(AsyncSocket* socket);
    virtual void OnReadable(AsyncSocket* socket);
    virtual void OnWritable(AsyncSocket* socket);
    virtual void OnClosed(AsyncSocket* socket, int error);

    AsyncSocket* socket_;

private:
    int NoSocket();

    int error_ = 0;  // the last error while no socket is attached
};

}  // namespace talk_base
