/*
 * Keeps sinks as weak references and delivers attach, detach and other events to the live ones
 * under a recursive lock. Each entry point first pins the source through its own shared ownership,
 * when it has any, so a sink's handler cannot destroy it mid-delivery. Dead sinks are skipped on
 * delivery and purged on removal.
 */
#include "PluginCore/PluginEventSource.h"

#include <stdexcept>
#include <vector>

#include "PluginCore/PluginEventSink.h"
#include "PluginCore/PluginEvents/AttachedEvent.h"

namespace FB {

namespace {

boost::shared_ptr<PluginEventSink> ownerOf(PluginEventSink* sink) {
    if (!sink) throw std::invalid_argument("PluginEventSource: null event sink");
    return sink->shared_from_this();  // boost::bad_weak_ptr when not shared
}

}  // namespace

PluginEventSource::PluginEventSource() {}

PluginEventSource::~PluginEventSource() {}

boost::shared_ptr<PluginEventSource> PluginEventSource::keepAliveDuringDelivery() {
    // Empty while the source is being destroyed or was never shared.
    return weak_from_this().lock();
}

void PluginEventSource::addSink(PluginEventSink* sink) {
    addSink(ownerOf(sink));
}

void PluginEventSource::addSink(const boost::shared_ptr<PluginEventSink>& sink) {
    if (!sink) throw std::invalid_argument("PluginEventSource: null event sink");
    const boost::shared_ptr<PluginEventSource> self = keepAliveDuringDelivery();
    boost::recursive_mutex::scoped_lock lock(m_sinkMutex);
    // The sink is recorded before AttachedEvent, so events raised from within its attach handler
    // reach it too; the recursive lock permits that re-entry.
    m_sinks.push_back(sink);
    AttachedEvent attached;
    // The result is ignored: attachment cannot be consumed.
    sink->receiveEvent(&attached, this);
}

void PluginEventSource::removeSink(PluginEventSink* sink) {
    removeSink(ownerOf(sink));
}

void PluginEventSource::removeSink(const boost::shared_ptr<PluginEventSink>& sink) {
    const boost::shared_ptr<PluginEventSource> self = keepAliveDuringDelivery();
    boost::recursive_mutex::scoped_lock lock(m_sinkMutex);
    // Matches are detached only after the loop, so a detach handler that edits the list cannot
    // disturb the iteration.
    std::vector<boost::shared_ptr<PluginEventSink> > removed;
    for (SinkList::iterator it = m_sinks.begin(); it != m_sinks.end();) {
        boost::shared_ptr<PluginEventSink> live = it->lock();
        if (!live) {
            it = m_sinks.erase(it);  // a dead sink is purged silently
        } else if (sink && live == sink) {
            removed.push_back(live);
            it = m_sinks.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t i = 0; i < removed.size(); ++i) {
        DetachedEvent detached;
        removed[i]->receiveEvent(&detached, this);
    }
}

bool PluginEventSource::notifySinks(PluginEvent* evt) {
    const boost::shared_ptr<PluginEventSource> self = keepAliveDuringDelivery();
    boost::recursive_mutex::scoped_lock lock(m_sinkMutex);
    // Iterating a copy keeps the loop valid while handlers add or remove sinks; a sink removed
    // mid-delivery may still receive this event.
    const SinkList snapshot(m_sinks);
    for (SinkList::const_iterator it = snapshot.begin(); it != snapshot.end(); ++it) {
        boost::shared_ptr<PluginEventSink> live = it->lock();
        // The first sink to return true consumes the event, and later sinks do not see it.
        if (live && live->receiveEvent(evt, this)) return true;
    }
    return false;
}

}  // namespace FB
