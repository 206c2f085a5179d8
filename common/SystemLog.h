#pragma once
// Messages to the system log at LOG_ERR, sent as syslog(3) would send them:
// one datagram "<11>Mmm dd hh:mm:ss ident: text" to the system log's socket,
// "/dev/log" unless a test points it at a socket of its own. A message that
// cannot be sent (no system log running) is dropped.
#include <cstddef>
#include <string>

namespace qmkhelpers {

// Any thread; takes a short lock of its own.
void systemLogError(const std::string& text);

// The socket that messages go to. Call it before the crash handler is
// installed; for tests.
void setSystemLogSocket(const std::string& path);

// For the crash handler: opens the socket and takes the UTC offset now, so
// that sendSystemLogNow can run inside a signal handler. Again later: opens
// it anew.
void prepareSystemLogNow();
// Closes the socket prepareSystemLogNow opened, once no handler needs it
// (the crash handler taken down); sendSystemLogNow then sends nothing.
void closeSystemLogNow();
// Signal handlers only, after prepareSystemLogNow: sends the message over
// the prepared socket (connecting it again when the system log was not
// running at preparation). Allocates nothing, takes no lock.
void sendSystemLogNow(const char* text, size_t length);

}  // namespace qmkhelpers
