/*
 * Routes each event from a stream to one virtual handler through the event map, and keeps a shared
 * reference to the stream the handler is attached to. Attachment takes that reference through the
 * stream's sharedSelf, and detachment or the stream's destruction event releases it. The remaining
 * handlers do nothing and return false, so events pass on to later sinks.
 */
#include "PluginCore/DefaultBrowserStreamHandler.h"

#include "PluginCore/EventMap.h"
#include "PluginCore/PluginEvents/AttachedEvent.h"
#include "PluginCore/PluginEvents/StreamEvents.h"

namespace FB {

DefaultBrowserStreamHandler::~DefaultBrowserStreamHandler() {}

bool DefaultBrowserStreamHandler::receiveEvent(PluginEvent* evt, PluginEventSource* source) {
    typedef DefaultBrowserStreamHandler Self;
    // Every entry requires the source to be a BrowserStream, so an event from any other source, or
    // of an unlisted class, matches nothing and the call returns false.
    return dispatchEvent(this, evt, source,
                         onEvent(&Self::handleAttached),
                         onEvent(&Self::handleDetached),
                         onEvent(&Self::handleCreated),
                         onEvent(&Self::handleDestroyed),
                         onEvent(&Self::handleOpenFailed),
                         onEvent(&Self::handleOpened),
                         onEvent(&Self::handleData),
                         onEvent(&Self::handleCompleted));
}

bool DefaultBrowserStreamHandler::handleAttached(AttachedEvent*, BrowserStream* stream) {
    // sharedSelf raises boost::bad_weak_ptr for a stream not owned by a shared_ptr, and the
    // exception goes out to whoever called addSink.
    holdStream(stream->sharedSelf());
    return false;
}

bool DefaultBrowserStreamHandler::handleDetached(DetachedEvent*, BrowserStream*) {
    dropStream();
    return false;
}

bool DefaultBrowserStreamHandler::handleCreated(StreamCreatedEvent*, BrowserStream*) { return false; }

bool DefaultBrowserStreamHandler::handleDestroyed(StreamDestroyedEvent*, BrowserStream*) {
    // Releases the reference as the stream announces its destruction, so heldStream is empty from
    // then on.
    dropStream();
    return false;
}

bool DefaultBrowserStreamHandler::handleData(StreamDataArrivedEvent*, BrowserStream*) { return false; }

bool DefaultBrowserStreamHandler::handleOpenFailed(StreamFailedOpenEvent*, BrowserStream*) { return false; }

bool DefaultBrowserStreamHandler::handleOpened(StreamOpenedEvent*, BrowserStream*) { return false; }

bool DefaultBrowserStreamHandler::handleCompleted(StreamCompletedEvent*, BrowserStream*) { return false; }

const BrowserStreamPtr& DefaultBrowserStreamHandler::heldStream() const { return m_stream; }

bool DefaultBrowserStreamHandler::closeHeldStream() {
    // Closing does not drop the stream; the reference goes only on detachment or destruction.
    return m_stream ? m_stream->closeStream() : false;
}

void DefaultBrowserStreamHandler::holdStream(const BrowserStreamPtr& stream) { m_stream = stream; }

void DefaultBrowserStreamHandler::dropStream() { m_stream.reset(); }

}  // namespace FB
