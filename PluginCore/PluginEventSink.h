#pragma once
#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>

namespace FB {

class PluginEvent;
class PluginEventSource;

// Anything that receives plug-in events. Sources hold their sinks weakly and
// reach them through shared_from_this, so a sink must be owned by a
// boost::shared_ptr before it is attached.
class PluginEventSink : public boost::enable_shared_from_this<PluginEventSink>,
                        private boost::noncopyable {
public:
    virtual ~PluginEventSink() {}
    // Returns true when the sink consumed the event, which ends its delivery.
    virtual bool receiveEvent(PluginEvent* evt, PluginEventSource* source) = 0;
};

typedef boost::shared_ptr<PluginEventSink> PluginEventSinkPtr;

}  // namespace FB
