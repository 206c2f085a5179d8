// The socket-making operations of PhysicalSocketServer, kept apart from its
// wait and wake-up.
#include "talk/base/filedispatcher.h"
#include "talk/base/physicalsocketserver.h"
#include "talk/base/socketdispatcher.h"

namespace talk_base {

Socket* PhysicalSocketServer::MakeSocket(int type) {
    auto* socket = new PhysicalSocket(this);
    // When Open fails, the object is deleted and null returned, so the caller owns a socket only
    // on success.
    if (socket->Open(type)) return socket;
    delete socket;
    return nullptr;
}

AsyncSocket* PhysicalSocketServer::MakeAsyncSocket(int type) {
    auto* socket = new SocketDispatcher(this);
    if (socket->Open(type)) return socket;
    delete socket;
    return nullptr;
}

AsyncFile* PhysicalSocketServer::WatchFile(int descriptor) {
    return new FileDispatcher(this, descriptor);
}

AsyncSocket* PhysicalSocketServer::WrapAccepted(int descriptor) {
    auto* socket = new SocketDispatcher(this, descriptor);
    // The result of Initialize is ignored, so the socket is returned even if the descriptor could
    // not be made non-blocking.
    socket->Initialize();
    return socket;
}

}  // namespace talk_base
