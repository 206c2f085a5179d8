/*
 * Forwards every socket operation to the wrapped socket when there is one. When there is none, it
 * answers as a closed socket would and records ENOTCONN through NoSocket. Attach connects the
 * wrapped socket's four signals to the On handlers, which emit the adapter's own signals with the
 * adapter in place of the socket, so listeners see only the adapter.
 */
#include "talk/base/asyncsocketadapter.h"

#include <cerrno>

namespace talk_base {

// socket_ starts null so that Attach sees a change and never deletes an uninitialized pointer.
AsyncSocketAdapter::AsyncSocketAdapter(AsyncSocket* socket) : socket_(nullptr) { Attach(socket); }

AsyncSocketAdapter::~AsyncSocketAdapter() {
    delete socket_;
    socket_ = nullptr;
}

void AsyncSocketAdapter::Attach(AsyncSocket* socket) {
    // Attaching the socket already held does nothing; without this test that socket would be
    // deleted and then kept.
    if (socket == socket_) return;
    delete socket_;  // owned: it would be lost otherwise
    socket_ = socket;
    // A null socket leaves the adapter empty, with the old socket already deleted.
    if (!socket_) return;
    socket_->ConnectedSignal.Connect(this, &AsyncSocketAdapter::OnConnected);
    socket_->ReadableSignal.Connect(this, &AsyncSocketAdapter::OnReadable);
    socket_->WritableSignal.Connect(this, &AsyncSocketAdapter::OnWritable);
    socket_->ClosedSignal.Connect(this, &AsyncSocketAdapter::OnClosed);
}

// Until a socket is attached there is nothing to forward to: operations
// fail with ENOTCONN as those of a socket that is not open would.
int AsyncSocketAdapter::NoSocket() {
    error_ = ENOTCONN;
    return -1;
}

SocketAddress AsyncSocketAdapter::GetLocalAddress() const {
    return socket_ ? socket_->GetLocalAddress() : SocketAddress();
}
SocketAddress AsyncSocketAdapter::GetRemoteAddress() const {
    return socket_ ? socket_->GetRemoteAddress() : SocketAddress();
}
int AsyncSocketAdapter::Bind(const SocketAddress& address) {
    return socket_ ? socket_->Bind(address) : NoSocket();
}
int AsyncSocketAdapter::Connect(const SocketAddress& address) {
    return socket_ ? socket_->Connect(address) : NoSocket();
}
int AsyncSocketAdapter::Send(const void* data, size_t length) {
    return socket_ ? socket_->Send(data, length) : NoSocket();
}
int AsyncSocketAdapter::SendTo(const void* data, size_t length, const SocketAddress& address) {
    return socket_ ? socket_->SendTo(data, length, address) : NoSocket();
}
int AsyncSocketAdapter::Recv(void* buffer, size_t size) {
    return socket_ ? socket_->Recv(buffer, size) : NoSocket();
}
int AsyncSocketAdapter::RecvFrom(void* buffer, size_t size, SocketAddress* from) {
    return socket_ ? socket_->RecvFrom(buffer, size, from) : NoSocket();
}
int AsyncSocketAdapter::Listen(int backlog) { return socket_ ? socket_->Listen(backlog) : NoSocket(); }
// Accept has no int to return, so the null result together with LastError's ENOTCONN reports the
// missing socket.
AsyncSocket* AsyncSocketAdapter::Accept(SocketAddress* from) {
    if (!socket_) {
        NoSocket();
        return nullptr;
    }
    return socket_->Accept(from);
}
// With no socket there is nothing to close, so Close succeeds with 0 rather than failing.
int AsyncSocketAdapter::Close() { return socket_ ? socket_->Close() : 0; }
// error_ is read only while no socket is attached; once one is, that socket's own last error is
// reported and error_ keeps whatever it last held.
int AsyncSocketAdapter::LastError() const { return socket_ ? socket_->LastError() : error_; }
void AsyncSocketAdapter::SetLastError(int error) {
    if (socket_) {
        socket_->SetLastError(error);
    } else {
        error_ = error;
    }
}
SocketState AsyncSocketAdapter::State() const { return socket_ ? socket_->State() : SOCKET_CLOSED; }
int AsyncSocketAdapter::PathMtu(uint16_t* mtu) { return socket_ ? socket_->PathMtu(mtu) : NoSocket(); }
int AsyncSocketAdapter::ReadOption(SocketOption option, int* value) {
    return socket_ ? socket_->ReadOption(option, value) : NoSocket();
}
int AsyncSocketAdapter::WriteOption(SocketOption option, int value) {
    return socket_ ? socket_->WriteOption(option, value) : NoSocket();
}

void AsyncSocketAdapter::OnConnected(AsyncSocket*) { ConnectedSignal.Emit(this); }
void AsyncSocketAdapter::OnReadable(AsyncSocket*) { ReadableSignal.Emit(this); }
void AsyncSocketAdapter::OnWritable(AsyncSocket*) { WritableSignal.Emit(this); }
void AsyncSocketAdapter::OnClosed(AsyncSocket*, int error) { ClosedSignal.Emit(this, error); }

}  // namespace talk_base
