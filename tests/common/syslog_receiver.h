#pragma once
// A system log of the test's own: a datagram socket in a private directory
// that the plug-in's system log messages are pointed at while it lives.
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class SyslogReceiver {
public:
    SyslogReceiver();
    ~SyslogReceiver();
    SyslogReceiver(const SyslogReceiver&) = delete;
    SyslogReceiver& operator=(const SyslogReceiver&) = delete;

    const std::string& path() const { return path_; }
    // Waits up to `timeoutMs` for the next message; empty on timeout.
    std::string next(int timeoutMs = 5000);
    // The messages that have arrived, without waiting.
    std::vector<std::string> drain();
    // The text after the "<pri>date ident: " header of a message.
    static std::string body(const std::string& message);

private:
    TempDir dir_;
    std::string path_;
    int fd_;
};

}  // namespace testsupport
