#pragma once
// A PhysicalSocket registered with its server: the server's waits tell it
// what became ready, and it passes that on through its signals. Each event
// is reported once; the socket's next operation asks for it again (a Recv
// re-enables reading, a blocked Send writing, an Accept accepting).
// Belongs to the thread that runs the server's waits.
#include "talk/base/dispatcher.h"
#include "talk/base/physicalsocket.h"

namespace talk_base {

class SocketDispatcher : public Dispatcher, public PhysicalSocket {
public:
    explicit SocketDispatcher(PhysicalSocketServer* server, int descriptor = -1);
    // Unregisters (and closes) first.
    ~SocketDispatcher() override;

    // For a wrapped descriptor: registers with the server and makes the
    // descriptor non-blocking.
    bool Initialize();

    uint32_t WantedEvents() override;
    // Connection state from the events: connected, or closed.
    void BeforeEvents(uint32_t flags) override;
    // Turns off each event reported and emits its signal; a close turns
    // off everything. A slot may delete the socket.
    void HandleEvents(uint32_t flags, int error) override;
    int Descriptor() override;
    // For streams: whether a readable descriptor means the peer is gone.
    // Datagram sockets are never closed by what they receive.
    bool DescriptorClosed() override;

    bool Open(int type) override;
    int Close() override;

private:
    // Points at a flag of the HandleEvents call under way, which the
    // destructor clears.
    bool* alive_ = nullptr;
};

}  // namespace talk_base
