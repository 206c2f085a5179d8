#pragma once
// Base of every socket server: the maker of sockets. A server that makes
// none (a test's stand-in, say) keeps the defaults, which answer null.

namespace talk_base {

class Socket;
class AsyncSocket;

class SocketFactory {
public:
    virtual ~SocketFactory() = default;
    // A new open socket of `type` (SOCK_STREAM, SOCK_DGRAM), owned by the
    // caller; null when none could be made.
    virtual Socket* MakeSocket(int type) {
        (void)type;
        return nullptr;
    }
    // The same, non-blocking and reporting through signals from the
    // server's waits.
    virtual AsyncSocket* MakeAsyncSocket(int type) {
        (void)type;
        return nullptr;
    }
};

}  // namespace talk_base
