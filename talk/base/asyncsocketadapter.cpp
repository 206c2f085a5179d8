#include "talk/base/asyncsocketadapter.h"

namespace talk_base {

AsyncSocketAdapter::AsyncSocketAdapter(AsyncSocket* socket) : socket_(nullptr) { Attach(socket); }

AsyncSocketAdapter::~AsyncSocketAdapter() {
    delete socket_;
    socket_ = nullptr;
}

void AsyncSocketAdapter::Attach(AsyncSocket* socket) {
    if (socket == socket_) return;
    delete socket_;  // owned: it would be lost otherwise
    socket_ = socket;
    if (!socket_) return;
    socket_->ConnectedSignal.Connect(this, &AsyncSocketAdapter::OnConnected);
    socket_->ReadableSignal.Connect(this, &AsyncSocketAdapter::OnReadable);
    socket_->WritableSignal.Connect(this, &AsyncSocketAdapter::OnWritable);
    socket_->ClosedSignal.Connect(this, &AsyncSocketAdapter::OnClosed);
}

SocketAddress AsyncSocketAdapter::GetLocalAddress() const { return socket_->GetLocalAddress(); }
SocketAddress AsyncSocketAdapter::GetRemoteAddress() const { return socket_->GetRemoteAddress(); }
int AsyncSocketAdapter::Bind(const SocketAddress& address) { return socket_->Bind(address); }
int AsyncSocketAdapter::Connect(const SocketAddress& address) { return socket_->Connect(address); }
int AsyncSocketAdapter::Send(const void* data, size_t length) { return socket_->Send(data, length); }
int AsyncSocketAdapter::SendTo(const void* data, size_t length, const SocketAddress& address) {
    return socket_->SendTo(data, length, address);
}
int AsyncSocketAdapter::Recv(void* buffer, size_t size) { return socket_->Recv(buffer, size); }
int AsyncSocketAdapter::RecvFrom(void* buffer, size_t size, SocketAddress* from) {
    return socket_->RecvFrom(buffer, size, from);
}
int AsyncSocketAdapter::Listen(int backlog) { return socket_->Listen(backlog); }
AsyncSocket* AsyncSocketAdapter::Accept(SocketAddress* from) { return socket_->Accept(from); }
int AsyncSocketAdapter::Close() { return socket_->Close(); }
int AsyncSocketAdapter::LastError() const { return socket_->LastError(); }
void AsyncSocketAdapter::SetLastError(int error) { socket_->SetLastError(error); }
SocketState AsyncSocketAdapter::State() const { return socket_->State(); }
int AsyncSocketAdapter::PathMtu(uint16_t* mtu) { return socket_->PathMtu(mtu); }
int AsyncSocketAdapter::ReadOption(SocketOption option, int* value) {
    return socket_->ReadOption(option, value);
}
int AsyncSocketAdapter::WriteOption(SocketOption option, int value) {
    return socket_->WriteOption(option, value);
}

void AsyncSocketAdapter::OnConnected(AsyncSocket*) { ConnectedSignal.Emit(this); }
void AsyncSocketAdapter::OnReadable(AsyncSocket*) { ReadableSignal.Emit(this); }
void AsyncSocketAdapter::OnWritable(AsyncSocket*) { WritableSignal.Emit(this); }
void AsyncSocketAdapter::OnClosed(AsyncSocket*, int error) { ClosedSignal.Emit(this, error); }

}  // namespace talk_base
