#pragma once
// POSIX signals as wake-ups. One process-wide pipe is made when the library
// loads: the signal handler RecordPosixSignal only marks the signal and
// writes one byte, and a PosixSignalDispatcher registered with a server turns
// the marks into calls of ordinary handler functions inside that server's
// wait, outside signal context.
#include <atomic>
#include <cstdint>
#include <map>

#include "talk/base/dispatcher.h"

namespace talk_base {

class PhysicalSocketServer;

using PosixSignalHandler = void (*)(int);

struct PosixSignalPipe {
    static constexpr int kSignalCount = 128;

    PosixSignalPipe();   // pipe, both ends non-blocking and close-on-exec
    ~PosixSignalPipe();  // both ends set to -1, then closed

    static PosixSignalPipe& Instance();

    std::atomic<int> read_fd{-1};
    std::atomic<int> write_fd{-1};
    // 1 = received and not yet handled.
    std::atomic<uint8_t> received[kSignalCount];
};

// The handler installed for every signal that a server delivers: safe in
// signal context. Signal numbers outside 0..127 are ignored.
void RecordPosixSignal(int signum);

// sigaction with an empty mask and SA_RESTART; false (logged) on failure.
bool SetSignalAction(int signum, PosixSignalHandler handler);

class PosixSignalDispatcher : public Dispatcher {
public:
    // Registers itself with the owner.
    explicit PosixSignalDispatcher(PhysicalSocketServer* owner);
    ~PosixSignalDispatcher() override;
    PosixSignalDispatcher(const PosixSignalDispatcher&) = delete;
    PosixSignalDispatcher& operator=(const PosixSignalDispatcher&) = delete;

    void SetHandler(int signum, PosixSignalHandler handler);
    void ClearHandler(int signum);
    bool HasHandlers() const;

    uint32_t WantedEvents() override;
    void BeforeEvents(uint32_t flags) override;
    void HandleEvents(uint32_t flags, int error) override;
    int Descriptor() override;
    bool DescriptorClosed() override;

private:
    std::map<int, PosixSignalHandler> handlers_;
    PhysicalSocketServer* owner_;
};

}  // namespace talk_base
