#include "talk/base/asyncresolver.h"

#include <sys/socket.h>

#include "talk/base/hostlookup.h"

namespace talk_base {

AsyncResolver::AsyncResolver() = default;

AsyncResolver::~AsyncResolver() { FreeHostEntry(entry_); }

void AsyncResolver::Work() {
    FreeHostEntry(entry_);
    error_ = 0;
    entry_ = LookUpHost(address_.HostName().c_str(), &error_);
}

void AsyncResolver::WorkFinished() {
    if (!entry_) return;
    // Sockets here are IPv4: an entry of another family gives no address,
    // rather than its first bytes taken for one.
    IpAddress ip;
    if (entry_->h_addrtype == AF_INET && IpFromHostEntry(entry_, 0, &ip)) {
        address_.SetIpAddress(ip);
    } else if (error_ == 0) {
        error_ = NO_DATA;
    }
}

}  // namespace talk_base
