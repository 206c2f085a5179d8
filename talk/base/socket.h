#pragma once
// The socket interfaces: Socket, the plain operations on one socket, and
// AsyncSocket, which adds the signals a non-blocking socket reports its
// readiness with. Operations return what the system call returned (-1 on
// failure) and keep the errno value as LastError; nothing is thrown. A
// socket belongs to the thread that runs its server's waits.
#include <cstdint>

#include "talk/base/sigslot.h"
#include "talk/base/socketaddress.h"

namespace talk_base {

enum SocketState {
    SOCKET_CLOSED = 0,
    SOCKET_CONNECTING = 1,  // connect under way, listening, or resolving
    SOCKET_CONNECTED = 2,
};

enum SocketOption {
    OPTION_DONT_FRAGMENT = 0,  // IP_MTU_DISCOVER: path MTU discovery on or off
    OPTION_RECEIVE_BUFFER = 1,
    OPTION_SEND_BUFFER = 2,
    OPTION_NO_DELAY = 3,
};

class AsyncSocket;

class Socket {
public:
    virtual ~Socket() = default;

    // Cleared addresses when the system cannot tell.
    virtual SocketAddress GetLocalAddress() const = 0;
    virtual SocketAddress GetRemoteAddress() const = 0;
    virtual int Bind(const SocketAddress& address) = 0;
    // A numeric address is connected to; a host name is resolved first.
    virtual int Connect(const SocketAddress& address) = 0;
    virtual int Send(const void* data, size_t length) = 0;
    virtual int SendTo(const void* data, size_t length, const SocketAddress& address) = 0;
    virtual int Recv(void* buffer, size_t size) = 0;
    // `from` may be null.
    virtual int RecvFrom(void* buffer, size_t size, SocketAddress* from) = 0;
    virtual int Listen(int backlog) = 0;
    // The next incoming connection (owned by the caller), or null. `from`
    // may be null.
    virtual AsyncSocket* Accept(SocketAddress* from) = 0;
    virtual int Close() = 0;
    virtual int LastError() const = 0;
    virtual void SetLastError(int error) = 0;
    virtual SocketState State() const = 0;
    // The path MTU of a connected socket (at most 65,535).
    virtual int PathMtu(uint16_t* mtu) = 0;
    virtual int ReadOption(SocketOption option, int* value) = 0;
    virtual int WriteOption(SocketOption option, int value) = 0;

protected:
    Socket() = default;
};

class AsyncSocket : public Socket {
public:
    // Data can be read (or, for a listener, a connection accepted).
    sigslot::signal1<AsyncSocket*> ReadableSignal;
    sigslot::signal1<AsyncSocket*> WritableSignal;
    sigslot::signal1<AsyncSocket*> ConnectedSignal;
    // (socket, error): the connection ended or failed.
    sigslot::signal2<AsyncSocket*, int> ClosedSignal;
};

}  // namespace talk_base
