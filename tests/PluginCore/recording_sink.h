#pragma once
// A sink that writes "<name>:<kind>" into a shared journal for every event it
// receives, answers a chosen result for ordinary events and may run an
// action inside its delivery.
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/make_shared.hpp>

#include "PluginCore/PluginEventSink.h"
#include "PluginCore/PluginEvents/AttachedEvent.h"

namespace eventtest {

typedef std::vector<std::string> Journal;

inline std::string kindOf(FB::PluginEvent* evt) {
    if (dynamic_cast<FB::AttachedEvent*>(evt)) return "attached";
    if (dynamic_cast<FB::DetachedEvent*>(evt)) return "detached";
    return "event";
}

class RecordingSink : public FB::PluginEventSink {
public:
    RecordingSink(const std::string& name, Journal& journal) : m_name(name), m_journal(journal) {}

    bool receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource* source) override {
        lastSource = source;
        const std::string kind = kindOf(evt);
        m_journal.push_back(m_name + ":" + kind);
        if (onEvent) onEvent(kind);
        return kind == "event" && consume;
    }

    bool consume = false;
    FB::PluginEventSource* lastSource = nullptr;
    std::function<void(const std::string& kind)> onEvent;

private:
    std::string m_name;
    Journal& m_journal;
};

typedef boost::shared_ptr<RecordingSink> RecordingSinkPtr;

inline RecordingSinkPtr makeSink(const std::string& name, Journal& journal) {
    return boost::make_shared<RecordingSink>(name, journal);
}

}  // namespace eventtest
