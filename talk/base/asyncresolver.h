#pragma once
// Looks a socket address's host name up on a worker thread (a SignalThread)
// and reports on the owner thread through WorkDoneSignal. Afterwards the
// address carries the IPv4 address found (its name emptied), or Error()
// says why there is none.
//
// The owner sets the address before Begin and reads the results after
// WorkDoneSignal; it lets go of or discards the resolver as of any
// SignalThread.
#include <netdb.h>

#include "talk/base/signalthread.h"
#include "talk/base/socketaddress.h"

namespace talk_base {

class AsyncResolver : public SignalThread {
public:
    AsyncResolver();

    void SetAddress(const SocketAddress& address) { address_ = address; }
    const SocketAddress& Address() const { return address_; }
    // 0, or the look-up's code (h_errno values; NO_DATA when the name has
    // no IPv4 address).
    int Error() const { return error_; }

protected:
    ~AsyncResolver() override;
    void Work() override;
    void WorkFinished() override;

private:
    SocketAddress address_;
    hostent* entry_ = nullptr;
    int error_ = 0;
};

}  // namespace talk_base
