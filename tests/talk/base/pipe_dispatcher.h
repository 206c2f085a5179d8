#pragma once
// A dispatcher over a real pipe for the wait-and-wake tests: it wants to read
// its pipe and records what the server tells it.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "talk/base/dispatcher.h"

namespace testsupport {

class PipeDispatcher : public talk_base::Dispatcher {
public:
    PipeDispatcher() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read_fd = fds[0];
            write_fd = fds[1];
        }
    }
    ~PipeDispatcher() override {
        if (read_fd >= 0) close(read_fd);
        if (write_fd >= 0) close(write_fd);
    }

    // Moves the read end to `fd` (for descriptors above 1,024).
    bool MoveReadEndTo(int fd) {
        if (dup3(read_fd, fd, O_CLOEXEC) != fd) return false;
        close(read_fd);
        read_fd = fd;
        return true;
    }
    void Fill() { (void)!write(write_fd, "x", 1); }

    uint32_t WantedEvents() override { return talk_base::EVENT_READ; }
    void BeforeEvents(uint32_t) override {
        char buf[16];
        (void)!read(read_fd, buf, sizeof buf);
    }
    void HandleEvents(uint32_t flags, int) override {
        last_flags = flags;
        ++calls;
        if (on_event) on_event();
    }
    int Descriptor() override { return read_fd; }
    bool DescriptorClosed() override { return false; }

    int read_fd = -1;
    int write_fd = -1;
    std::atomic<uint32_t> last_flags{0};
    std::atomic<int> calls{0};
    std::function<void()> on_event;
};

}  // namespace testsupport
