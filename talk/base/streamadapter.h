#pragma once
// Base of the streams that wrap another stream: every operation goes to the
// wrapped stream, and its events are emitted again with the adapter as the
// stream. The adapter deletes the wrapped stream with itself when it owns
// it. One thread at a time.
#include "talk/base/sigslot.h"
#include "talk/base/stream.h"

namespace talk_base {

class StreamAdapterInterface : public StreamInterface, public sigslot::has_slots<> {
public:
    // `stream` may be null (nothing wrapped yet).
    StreamAdapterInterface(StreamInterface* stream, bool owned);
    // Deletes the wrapped stream when owned.
    ~StreamAdapterInterface() override;
    StreamAdapterInterface(const StreamAdapterInterface&) = delete;
    StreamAdapterInterface& operator=(const StreamAdapterInterface&) = delete;

    StreamPhase CurrentState() override;
    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int* error) override;
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override;
    void CloseStream() override;
    bool SeekTo(size_t position) override;
    bool TellPosition(size_t* position) override;
    bool TotalSize(size_t* size) override;
    bool BytesAvailable(size_t* count) override;
    bool WritableRoom(size_t* room) override;
    bool ReserveSize(size_t size) override;

    // Wraps `stream` instead, deleting the one wrapped so far when it was
    // owned, unless it is `stream` itself (then only the owned flag changes).
    void Attach(StreamInterface* stream, bool owned = true);
    // Stops wrapping and hands the stream back undeleted.
    StreamInterface* Detach();

protected:
    // The wrapped stream's events: emitted again from the adapter.
    virtual void OnEvent(StreamInterface* stream, int events, int error);

    StreamInterface* wrapped() const { return stream_; }

private:
    StreamInterface* stream_;
    bool owned_;
};

}  // namespace talk_base
