#include "syslog_receiver.h"

#include "common/SystemLog.h"

#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

// dir_ is declared before path_, so the directory exists when its file name is taken here.
SyslogReceiver::SyslogReceiver() : path_(dir_.file("log")) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("syslog receiver: bind");
    // Redirected only after bind succeeded, so no message goes to a path where nothing is
    // listening.
    qmkhelpers::setSystemLogSocket(path_);
}

SyslogReceiver::~SyslogReceiver() {
    qmkhelpers::setSystemLogSocket("/dev/log");
    close(fd_);
}

std::string SyslogReceiver::next(int timeoutMs) {
    pollfd ready = {fd_, POLLIN, 0};
    // A timeout (0) and a poll error (-1) both give the same empty result.
    if (poll(&ready, 1, timeoutMs) <= 0) return "";
    char buffer[4096];
    // Each call takes one datagram; on a datagram socket, bytes past 4096 are dropped.
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

std::vector<std::string> SyslogReceiver::drain() {
    std::vector<std::string> messages;
    for (std::string message = next(0); !message.empty(); message = next(0)) messages.push_back(message);
    return messages;
}

std::string SyslogReceiver::body(const std::string& message) {
    const size_t colon = message.find(": ");
    // Cuts at the first ": ", so "<11>ident: a: b" gives "a: b"; a message without ": " comes back
    // whole.
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

}  // namespace testsupport
