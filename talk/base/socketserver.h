#pragma once
// The waiting room of a message queue: the queue sleeps in WaitForEvents and
// every post to it calls Interrupt to wake that sleep.
#include <cstdint>

#include "talk/base/socketfactory.h"

namespace talk_base {

class MessageQueue;

class SocketServer : public SocketFactory {
public:
    // Tells the server which queue waits in it (or none).
    virtual void BindQueue(MessageQueue* queue) { (void)queue; }
    // Waits up to wait_ms (-1: without limit) for a wake-up, serving ready
    // descriptors meanwhile (only the wake-up when process_io is false).
    // True when woken or when the time is up; false when the wait failed.
    virtual bool WaitForEvents(int32_t wait_ms, bool process_io) = 0;
    // Ends the current wait, or the next one when nobody waits. Any thread.
    virtual void Interrupt() = 0;
};

}  // namespace talk_base
