#pragma once
// FB::JSAPIImpl: the base of the plug-in's own scriptable objects. It keeps
// the validity flag, the security-zone stack, the event listeners and event
// objects, and the proxies that events are forwarded to, each under a
// recursive mutex of its own. Member tables are left to subclasses.
//
// Zones: the front of zoneStack is the base zone, the back the current one.
// enterZone locks zoneMutex and keeps it locked until the matching leaveZone,
// so while one thread is inside a zone of the object every other thread's zone
// query (and every member operation that takes zoneMutex) waits: a zone
// entered by one thread is never seen by another. Use FB::ZoneGuard to enter a
// zone for one scope.
#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>

#include "ScriptingCore/JSAPI.h"

namespace FB {

class JSAPIImpl : public JSAPI {
public:
    JSAPIImpl();
    explicit JSAPIImpl(const int& zone);
    ~JSAPIImpl() override;

    // Final: an invalid object never becomes valid again.
    void markInvalid() override;
    void onHostShutdown() override;

    void enterZone(const int& zone) override;
    // Leaves the zone this thread entered last. Without a zone entered by
    // this thread it does nothing: the base zone stays, and the lock of
    // another thread's zone is left alone.
    void leaveZone() override;
    // Replaces the base zone; zones entered above it stay.
    void setBaseZone(const int& zone) override;
    int baseZone() override;
    int currentZone() override;

    virtual void eventNameHook(const std::string& name);
    virtual void eventNameHook(const std::wstring& name);

    // Proxies receive this object's events in its stead. Held weakly, in
    // attach order; the same proxy may be attached more than once.
    virtual void attachProxy(const JSAPIWeakPtr& proxy);
    // Removes every entry for that object, and every expired entry.
    virtual void detachProxy(const JSAPIPtr& proxy);

protected:
    // Event name -> listener; equal names keep their insertion order.
    typedef std::multimap<std::string, JSObjectPtr> ListenerMap;
    // Event object's address -> event object.
    typedef std::map<void*, JSObjectPtr> EventObjectMap;

    // Both keyed by the page objects' context key.
    std::map<void*, ListenerMap> listeners;
    std::map<void*, EventObjectMap> eventObjects;
    std::vector<JSAPIWeakPtr> proxies;

    boost::recursive_mutex eventMutex;  // listeners, eventObjects
    boost::recursive_mutex proxyMutex;  // proxies
    boost::recursive_mutex zoneMutex;   // zoneStack (and subclasses' member tables)

    std::deque<int> zoneStack;
    // Read and written by any thread without the mutexes: an operation that
    // has passed its validity check completes.
    std::atomic<bool> isValid;

private:
    // Zones pushed by enterZone and not yet left. Only the thread holding
    // zoneMutex reads or writes it, and while it is above 0 that thread is
    // the one that entered them.
    int enteredZones;
};

}  // namespace FB
