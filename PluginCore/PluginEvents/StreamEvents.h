#pragma once
#include <cstddef>

#include "PluginCore/PluginEvent.h"

namespace FB {

class BrowserStream;

// Root of the stream events; sourceStream is the stream concerned (not owned).
class StreamEvent : public PluginEvent {
public:
    explicit StreamEvent(BrowserStream* stream) : sourceStream(stream) {}
    BrowserStream* sourceStream;
};

// The browser host has just made the stream.
class StreamCreatedEvent : public StreamEvent {
public:
    using StreamEvent::StreamEvent;
};

// The browser has opened the stream.
class StreamOpenedEvent : public StreamEvent {
public:
    using StreamEvent::StreamEvent;
};

// The browser could not open the stream.
class StreamFailedOpenEvent : public StreamEvent {
public:
    using StreamEvent::StreamEvent;
};

// One piece of data. The bytes are valid during the delivery only; percent
// is 0 when the stream's length is unknown.
class StreamDataArrivedEvent : public StreamEvent {
public:
    StreamDataArrivedEvent(BrowserStream* stream, const void* data, size_t count, size_t offset,
                           float progress)
        : StreamEvent(stream), bytes(data), byteCount(count), streamOffset(offset), percent(progress) {}
    const void* bytes;
    size_t byteCount;
    size_t streamOffset;
    float percent;
};

// The stream ended, normally (true) or not (false).
class StreamCompletedEvent : public StreamEvent {
public:
    StreamCompletedEvent(BrowserStream* stream, bool success) : StreamEvent(stream), succeeded(success) {}
    bool succeeded;
};

// The stream object is being destroyed: its fields may still be read, but its
// derived parts are gone.
class StreamDestroyedEvent : public StreamEvent {
public:
    using StreamEvent::StreamEvent;
};

}  // namespace FB
