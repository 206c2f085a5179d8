#include "PluginCore/BrowserStreamManager.h"

#include <stdexcept>

#include "PluginCore/EventMap.h"
#include "PluginCore/PluginEvents/StreamEvents.h"

namespace FB {

BrowserStreamManager::BrowserStreamManager() {}

BrowserStreamManager::~BrowserStreamManager() {
    StreamSet streams;
    {
        boost::recursive_mutex::scoped_lock lock(m_mutex);
        streams.swap(m_streams);
    }
    // Closed without our lock: a close reports the completion under the
    // stream's lock.
    for (StreamSet::const_iterator it = streams.begin(); it != streams.end(); ++it) {
        try {
            (*it)->closeStream();
        } catch (...) {
            // One stream failing to close must not keep the rest open, and
            // nothing may leave a destructor.
        }
    }
}

bool BrowserStreamManager::receiveEvent(PluginEvent* evt, PluginEventSource* source) {
    return dispatchEvent(this, evt, source, onEvent(&BrowserStreamManager::forgetStream));
}

bool BrowserStreamManager::forgetStream(StreamCompletedEvent*, BrowserStream* stream) {
    // Our reference may be the stream's last: hold it until we are done.
    const BrowserStreamPtr alive = stream->sharedSelf();
    boost::recursive_mutex::scoped_lock lock(m_mutex);
    const boost::shared_ptr<PluginEventSink> self = shared_from_this();
    alive->removeSink(self);
    m_streams.erase(alive);
    return false;
}

void BrowserStreamManager::keepStream(const BrowserStreamPtr& stream) {
    if (!stream) throw std::invalid_argument("BrowserStreamManager: no stream to keep");
    const boost::shared_ptr<PluginEventSink> self = shared_from_this();
    // Attached before our lock is taken: a stream's completion reaches
    // forgetStream with the stream's lock held, so the two locks are only
    // ever nested as stream, then keeper.
    stream->addSink(self);
    boost::recursive_mutex::scoped_lock lock(m_mutex);
    m_streams.insert(stream);
}

}  // namespace FB
