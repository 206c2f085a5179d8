#pragma once
// A pipe that one thread raises and a server's wait watches. At most one
// byte is ever pending: raising an already raised dispatcher costs no system
// call, and the wait drains the byte before it tells the dispatcher.
#include <mutex>

#include "talk/base/dispatcher.h"

namespace talk_base {

class PhysicalSocketServer;

class EventDispatcher : public Dispatcher {
public:
    // Registers itself with the server, even when no pipe could be made (its
    // descriptors are then -1, which a wait leaves alone).
    explicit EventDispatcher(PhysicalSocketServer* server);
    ~EventDispatcher() override;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Any thread.
    void Raise();

    uint32_t WantedEvents() override;
    void BeforeEvents(uint32_t flags) override;
    void HandleEvents(uint32_t flags, int error) override;
    int Descriptor() override;
    bool DescriptorClosed() override;

private:
    PhysicalSocketServer* server_;
    int read_fd_ = -1;
    int write_fd_ = -1;
    bool signalled_ = false;
    std::recursive_mutex lock_;  // guards signalled_ and the pipe
};

// The server's own wake-up: when its byte arrives the current wait ends.
class Signaler : public EventDispatcher {
public:
    Signaler(PhysicalSocketServer* server, bool* keep_waiting);
    void HandleEvents(uint32_t flags, int error) override;

private:
    bool* keep_waiting_;
};

}  // namespace talk_base
