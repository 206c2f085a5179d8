#pragma once
// Base of every socket server: the maker of sockets. The socket-making
// operations join it together with the socket classes; the wait-and-wake
// machinery needs only the type.

namespace talk_base {

class SocketFactory {
public:
    virtual ~SocketFactory() = default;
};

}  // namespace talk_base
