#pragma once
#include <list>

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/weak_ptr.hpp>

namespace FB {

class PluginEvent;
class PluginEventSink;

// Holds its sinks weakly, in the order they were added, and offers each event
// to them in that order until one consumes it. The recursive lock is held
// during every delivery, so a sink may add or remove sinks of the same source
// from inside receiveEvent; deliveries walk a copy of the list, so such
// changes take effect from the next event on.
class PluginEventSource : public boost::enable_shared_from_this<PluginEventSource>,
                          private boost::noncopyable {
public:
    PluginEventSource();
    // Sends no DetachedEvent: the sinks simply stop hearing from this source.
    virtual ~PluginEventSource();

    // Appends the sink (twice added means twice held) and sends it an
    // AttachedEvent. The raw form needs a sink owned by a shared_ptr
    // (boost::bad_weak_ptr otherwise) and calls the shared form.
    virtual void addSink(PluginEventSink* sink);
    virtual void addSink(const boost::shared_ptr<PluginEventSink>& sink);

    // Takes away every entry of the sink, and any entry whose sink has died,
    // then sends the live sink one DetachedEvent per entry taken.
    virtual void removeSink(PluginEventSink* sink);
    virtual void removeSink(const boost::shared_ptr<PluginEventSink>& sink);

    // Returns true when a sink consumed the event.
    virtual bool notifySinks(PluginEvent* evt);

protected:
    typedef std::list<boost::weak_ptr<PluginEventSink> > SinkList;

    SinkList m_sinks;
    boost::recursive_mutex m_sinkMutex;

private:
    // A sink may let go of the last owner of this source while it is being
    // called (a stream handler dropping its stream on detachment); holding
    // our own reference for the delivery keeps the object and its lock alive.
    boost::shared_ptr<PluginEventSource> keepAliveDuringDelivery();
};

}  // namespace FB
