#pragma once
#include "PluginCore/BrowserStream.h"
#include "PluginCore/PluginEventSink.h"

namespace FB {

class AttachedEvent;
class DetachedEvent;
class StreamCreatedEvent;
class StreamDestroyedEvent;
class StreamDataArrivedEvent;
class StreamFailedOpenEvent;
class StreamOpenedEvent;
class StreamCompletedEvent;

// A sink for one stream: holds the stream from its attachment until it is
// detached or the stream reports its destruction (the stream holds its sinks
// only weakly, so this makes no cycle), and maps each stream event to one
// handler to override. Every handler here returns false, so the event goes
// on to later sinks.
class DefaultBrowserStreamHandler : public PluginEventSink {
public:
    virtual ~DefaultBrowserStreamHandler();

    bool receiveEvent(PluginEvent* evt, PluginEventSource* source) override;

    virtual bool handleAttached(AttachedEvent* evt, BrowserStream* stream);
    virtual bool handleDetached(DetachedEvent* evt, BrowserStream* stream);
    virtual bool handleCreated(StreamCreatedEvent* evt, BrowserStream* stream);
    virtual bool handleDestroyed(StreamDestroyedEvent* evt, BrowserStream* stream);
    virtual bool handleData(StreamDataArrivedEvent* evt, BrowserStream* stream);
    virtual bool handleOpenFailed(StreamFailedOpenEvent* evt, BrowserStream* stream);
    virtual bool handleOpened(StreamOpenedEvent* evt, BrowserStream* stream);
    virtual bool handleCompleted(StreamCompletedEvent* evt, BrowserStream* stream);

    virtual const BrowserStreamPtr& heldStream() const;
    // The held stream's closeStream, or false when none is held.
    virtual bool closeHeldStream();
    virtual void holdStream(const BrowserStreamPtr& stream);
    virtual void dropStream();

private:
    BrowserStreamPtr m_stream;
};

}  // namespace FB
