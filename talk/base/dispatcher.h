#pragma once
// Something with a descriptor that a PhysicalSocketServer watches during its
// waits and tells about what became ready.
#include <cstdint>

namespace talk_base {

// Bit set of what a dispatcher wants, or what happened to it.
enum DispatcherEvent : uint32_t {
    EVENT_READ = 1,     // wants to read / is readable
    EVENT_WRITE = 2,    // wants to write / is writable
    EVENT_CONNECT = 4,  // waits for a connection to complete
    EVENT_CLOSE = 8,    // the descriptor was closed or failed
    EVENT_ACCEPT = 16,  // waits for an incoming connection
};

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual uint32_t WantedEvents() = 0;
    // Called first when events arrived, with the same flags as HandleEvents.
    virtual void BeforeEvents(uint32_t flags) = 0;
    virtual void HandleEvents(uint32_t flags, int error) = 0;
    virtual int Descriptor() = 0;
    virtual bool DescriptorClosed() = 0;
};

}  // namespace talk_base
