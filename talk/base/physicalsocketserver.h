#pragma once
// The socket server that waits on real descriptors: every message queue
// sleeps in one, and a post wakes it through the server's Signaler pipe.
//
// The wait uses poll(2), so descriptors of any number can be watched (a
// browser process easily has more than 1,024 open).
#include <poll.h>

#include <memory>
#include <mutex>
#include <vector>

#include "talk/base/dispatcher.h"
#include "talk/base/posixsignal.h"
#include "talk/base/socketserver.h"

namespace talk_base {

class AsyncFile;
class Signaler;

class PhysicalSocketServer : public SocketServer {
public:
    PhysicalSocketServer();
    ~PhysicalSocketServer() override;
    PhysicalSocketServer(const PhysicalSocketServer&) = delete;
    PhysicalSocketServer& operator=(const PhysicalSocketServer&) = delete;

    // Registration keeps the order; a dispatcher is registered at most once.
    // Safe from any thread and from a dispatcher's own handler.
    void AddDispatcher(Dispatcher* dispatcher);
    void RemoveDispatcher(Dispatcher* dispatcher);

    PosixSignalDispatcher* CurrentSignalDispatcher();

    // Socket makers (socketmakers.cpp). Made sockets belong to the caller
    // and to the thread that runs this server's waits.
    Socket* MakeSocket(int type) override;
    AsyncSocket* MakeAsyncSocket(int type) override;
    // Watches a descriptor that the caller keeps, for reading to begin with.
    AsyncFile* WatchFile(int descriptor);
    // A connected asynchronous socket over an accepted descriptor.
    AsyncSocket* WrapAccepted(int descriptor);

    bool WaitForEvents(int32_t wait_ms, bool process_io) override;
    void Interrupt() override;

    // Delivers the signal to handler inside this server's waits; SIG_DFL or
    // SIG_IGN give the signal back to the system.
    bool InstallSignalHandler(int signum, PosixSignalHandler handler);

private:
    // Fills pollfds_ from the registered dispatchers (under the lock).
    void CollectDescriptors(bool process_io);
    // Tells each registered dispatcher what became ready (under the lock).
    void DispatchReady();

    std::unique_ptr<PosixSignalDispatcher> signal_dispatcher_;
    std::vector<Dispatcher*> dispatchers_;
    std::recursive_mutex lock_;  // guards dispatchers_
    bool keep_waiting_ = false;  // written by the waiting thread only
    std::unique_ptr<Signaler> signaler_;
    // Reused from wait to wait, so that a wait does not allocate.
    std::vector<pollfd> pollfds_;
};

}  // namespace talk_base
