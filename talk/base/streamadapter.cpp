/*
 * Forwards every stream operation to the wrapped stream, and acts as a closed, empty stream when
 * none is wrapped: reads and writes give IO_END, CurrentState gives PHASE_CLOSED, and the
 * position, size and room queries give false. Attach connects the adapter's OnEvent to the wrapped
 * stream's EventSignal and Detach undoes that connection, so events reach the adapter's own
 * EventSignal only while a stream is wrapped.
 */
#include "talk/base/streamadapter.h"

namespace talk_base {

StreamAdapterInterface::StreamAdapterInterface(StreamInterface* stream, bool owned)
    : stream_(nullptr), owned_(false) {
    // The fields start empty so that Attach finds no previous stream to detach or delete.
    Attach(stream, owned);
}

StreamAdapterInterface::~StreamAdapterInterface() {
    if (owned_) delete stream_;
    stream_ = nullptr;
    DisconnectAll();
}

StreamPhase StreamAdapterInterface::CurrentState() {
    return stream_ ? stream_->CurrentState() : PHASE_CLOSED;
}

IoResult StreamAdapterInterface::ReadBytes(void* buffer, size_t length, size_t* read, int* error) {
    return stream_ ? stream_->ReadBytes(buffer, length, read, error) : IO_END;
}

IoResult StreamAdapterInterface::WriteBytes(const void* data, size_t length, size_t* written,
                                            int* error) {
    return stream_ ? stream_->WriteBytes(data, length, written, error) : IO_END;
}

void StreamAdapterInterface::CloseStream() {
    if (stream_) stream_->CloseStream();
}

bool StreamAdapterInterface::SeekTo(size_t position) {
    return stream_ && stream_->SeekTo(position);
}

bool StreamAdapterInterface::TellPosition(size_t* position) {
    return stream_ && stream_->TellPosition(position);
}

bool StreamAdapterInterface::TotalSize(size_t* size) { return stream_ && stream_->TotalSize(size); }

bool StreamAdapterInterface::BytesAvailable(size_t* count) {
    return stream_ && stream_->BytesAvailable(count);
}

bool StreamAdapterInterface::WritableRoom(size_t* room) {
    return stream_ && stream_->WritableRoom(room);
}

bool StreamAdapterInterface::ReserveSize(size_t size) {
    return stream_ && stream_->ReserveSize(size);
}

void StreamAdapterInterface::Attach(StreamInterface* stream, bool owned) {
    if (stream == stream_) {
        // Deleting it here would leave the adapter wrapping freed memory.
        owned_ = stream && owned;
        return;
    }
    // Saved before the call because Detach clears owned_.
    const bool owned_old = owned_;
    StreamInterface* old = Detach();
    if (owned_old) delete old;
    stream_ = stream;
    owned_ = stream && owned;
    if (stream_) stream_->EventSignal.Connect(this, &StreamAdapterInterface::OnEvent);
}

StreamInterface* StreamAdapterInterface::Detach() {
    StreamInterface* stream = stream_;
    if (stream) {
        // Both sides of the connection made in Attach are cleared, so the released stream's events
        // no longer reach OnEvent.
        stream->EventSignal.DropReceiver(this);
        RemoveSender(&stream->EventSignal);
    }
    stream_ = nullptr;
    owned_ = false;
    return stream;
}

// The wrapped stream's pointer is replaced by the adapter's, so listeners see the adapter as the
// source.
void StreamAdapterInterface::OnEvent(StreamInterface*, int events, int error) {
    EventSignal.Emit(this, events, error);
}

}  // namespace talk_base
