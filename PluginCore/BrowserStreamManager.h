#pragma once
#include <set>

#include <boost/smart_ptr/owner_less.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "PluginCore/BrowserStream.h"
#include "PluginCore/PluginEventSink.h"

namespace FB {

class StreamCompletedEvent;

// The stream keeper: keeps each stream handed to it alive until the stream
// reports its completion, so that a caller may open a stream and forget it.
// When the keeper goes it closes every stream it still keeps. It observes its
// streams as a sink and must itself be owned by a boost::shared_ptr.
//
// Lock order: a stream's lock, then the keeper's (a completion arrives under
// the stream's lock).
class BrowserStreamManager : public PluginEventSink {
public:
    BrowserStreamManager();
    virtual ~BrowserStreamManager();

    // Only StreamCompletedEvent from a stream does anything.
    bool receiveEvent(PluginEvent* evt, PluginEventSource* source) override;
    // Lets the stream go; always false, so the completion still reaches the
    // stream's later sinks.
    virtual bool forgetStream(StreamCompletedEvent* evt, BrowserStream* stream);

    // Keeps the stream until it completes; a stream already kept is kept once.
    void keepStream(const BrowserStreamPtr& stream);

private:
    typedef std::set<BrowserStreamPtr, boost::owner_less<BrowserStreamPtr> > StreamSet;

    StreamSet m_streams;
    boost::recursive_mutex m_mutex;
};

typedef boost::shared_ptr<BrowserStreamManager> BrowserStreamManagerPtr;

}  // namespace FB
