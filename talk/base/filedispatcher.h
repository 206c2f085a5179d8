#pragma once
// Watches a descriptor the caller keeps for the server's waits: while
// reading (or writing) is asked for, each wait that finds the descriptor
// ready emits the signal again. The descriptor is made non-blocking and is
// never closed here. Registered from construction to destruction.
#include "talk/base/asyncfile.h"
#include "talk/base/dispatcher.h"

namespace talk_base {

class PhysicalSocketServer;

class FileDispatcher : public Dispatcher, public AsyncFile {
public:
    FileDispatcher(PhysicalSocketServer* server, int descriptor);
    ~FileDispatcher() override;
    FileDispatcher(const FileDispatcher&) = delete;
    FileDispatcher& operator=(const FileDispatcher&) = delete;

    uint32_t WantedEvents() override { return enabled_events_; }
    void BeforeEvents(uint32_t) override {}
    void HandleEvents(uint32_t flags, int error) override;
    int Descriptor() override { return descriptor_; }
    bool DescriptorClosed() override { return false; }

    bool IsReadable() override;
    void SetReadable(bool value) override;
    bool IsWritable() override;
    void SetWritable(bool value) override;

private:
    PhysicalSocketServer* server_;
    int descriptor_;
    uint32_t enabled_events_;
};

}  // namespace talk_base
