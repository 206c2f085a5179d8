#include "common/SystemLog.h"

#include "common/SignalSafeText.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qmkhelpers {

namespace {

// LOG_USER | LOG_ERR, the priority syslog(LOG_ERR, ...) sends.
const char kPriority[] = "<11>";
const size_t kMaxMessage = 2048;

std::mutex g_pathMutex;
std::string g_socketPath = "/dev/log";

// What the signal-time path uses, made by prepareSystemLogNow.
sockaddr_un g_preparedAddress;
std::atomic<int> g_preparedSocket{-1};
std::atomic<long> g_preparedOffset{0};

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// "<11>Mmm dd hh:mm:ss ident: " + text.
void buildDatagram(SignalSafeText& out, time_t now, long offset, const char* text, size_t length) {
    out.add(kPriority).addSyslogDate(now, offset).addChar(' ');
    out.add(program_invocation_short_name).add(": ").add(text, length);
}

// A full receive queue at the log daemon is waited for at most this long per
// message; a stuck daemon must not hang the browser.
const int kQueueWaitMs = 100;

bool sendOnce(int fd, const char* datagram, size_t length) {
    if (send(fd, datagram, length, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) return true;
    if (errno != EAGAIN) return false;
    pollfd ready = {fd, POLLOUT, 0};
    if (poll(&ready, 1, kQueueWaitMs) <= 0) return false;
    return send(fd, datagram, length, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
}

bool sendOn(int fd, const sockaddr_un& address, const char* datagram, size_t length) {
    if (sendOnce(fd, datagram, length)) return true;
    if (errno == EAGAIN) return false;  // connected, but the daemon is not reading
    // Not connected yet (the system log started later) or reconnected by
    // the log daemon: connect once more and retry.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    return sendOnce(fd, datagram, length);
}

}  // namespace

void setSystemLogSocket(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_socketPath = path;
}

void systemLogError(const std::string& text) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        path = g_socketPath;
    }
    const time_t now = time(nullptr);
    char buffer[kMaxMessage];
    SignalSafeText datagram(buffer, sizeof buffer);
    buildDatagram(datagram, now, localUtcOffset(now), text.data(), text.size());

    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sendOn(fd, addressOf(path), datagram.text(), datagram.length());
    close(fd);
}

void prepareSystemLogNow() {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    g_preparedAddress = addressOf(g_socketPath);
    if (fd >= 0) connect(fd, reinterpret_cast<const sockaddr*>(&g_preparedAddress), sizeof g_preparedAddress);
    g_preparedOffset.store(localUtcOffset(time(nullptr)));
    const int earlier = g_preparedSocket.exchange(fd);
    if (earlier >= 0) close(earlier);
}

void closeSystemLogNow() {
    // Only the atomic: this also runs while the library is unloaded, when
    // the path and its lock may already be gone.
    const int fd = g_preparedSocket.exchange(-1);
    if (fd >= 0) close(fd);
}

void sendSystemLogNow(const char* text, size_t length) {
    const int fd = g_preparedSocket.load();
    if (fd < 0) return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char buffer[kMaxMessage];
    SignalSafeText datagram(buffer, sizeof buffer);
    buildDatagram(datagram, now.tv_sec, g_preparedOffset.load(), text, length);
    const int savedErrno = errno;
    sendOn(fd, g_preparedAddress, datagram.text(), datagram.length());
    errno = savedErrno;
}

}  // namespace qmkhelpers
