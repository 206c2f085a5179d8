#pragma once
// FB::JSAPIImpl: the base of the plug-in's own scriptable objects. It keeps
// the validity flag, the security-zone stack, the event listeners and event
// objects, and the proxies that events are forwarded to, each under a
// recursive mutex of its own. Member tables are left to subclasses.
//
// Zones: each thread sees its own zone stack over the object's base zone:
// the zones it entered and has not yet left, innermost (the current zone)
// last. A zone entered by one thread is never seen by another, so threads
// need not wait for each other's zones: enterZone and leaveZone hold
// zoneMutex only while they change the stack. Use FB::ZoneGuard to enter a
// zone for one scope.
//
// Locks: no mutex of an object is held while code outside the object runs
// (another scriptable object, a page object, a registered callable), nor
// while a reference that may be the last one to such an object is dropped:
// what is needed is taken under the lock and used after it. Objects may so
// call and raise events on each other from any threads, in any order,
// without waiting for each other.
#include <atomic>
#include <map>
#include <string>
#include <thread>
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

    // Enters the zone for the calling thread only.
    void enterZone(const int& zone) override;
    // Leaves the zone this thread entered last. Without a zone entered by
    // this thread it does nothing: the base zone stays, and other threads'
    // zones are left alone.
    void leaveZone() override;
    // Replaces the base zone; zones entered above it stay.
    void setBaseZone(const int& zone) override;
    int baseZone() override;
    // The zone the calling thread entered last, or the base zone.
    int currentZone() override;

    // Listeners: page functions called with an event's arguments, one per
    // identity and name, grouped by the page objects' context key. A null
    // listener or event object raises FB::invalid_arguments.
    using JSAPI::addEventListener;
    using JSAPI::removeEventListener;
    void addEventListener(const std::string& name, const JSObjectPtr& listener) override;
    // Removes the first listener under name with the listener's identity.
    void removeEventListener(const std::string& name, const JSObjectPtr& listener) override;
    // Event objects: page objects whose method named like the event is called.
    void attachEventObject(const JSObjectPtr& object) override;
    void detachEventObject(const JSObjectPtr& object) override;

    // Event delivery. Page calls are only queued to the main thread (or
    // handed to a page object's batch call), so any thread may raise. A
    // listener or event object that is no longer usable is skipped, and one
    // that fails is passed over: its failure reaches neither the others nor
    // the raising thread.
    //
    // Delivers to this object's listeners and event objects, one batch per
    // context group where the page object can batch.
    virtual void dispatchEvent(const std::string& name, const VariantList& args);
    // Forwards to the live proxies (this object replaced by the proxy in the
    // arguments, nested lists and maps included), then dispatches. Does
    // nothing on an invalid object, or on one that is already raising on this
    // thread (objects that proxy each other). boost::bad_weak_ptr when no
    // shared pointer owns this object.
    virtual void raiseEvent(const std::wstring& name, const VariantList& args);
    virtual void raiseEvent(const std::string& name, const VariantList& args);
    // As raiseEvent, but every listener and event object receives one event
    // object (buildEventObject) as its only argument.
    virtual void raiseEventObject(const std::string& name, const VariantMap& members, const VariantList& args);
    virtual void raiseEventObject(const std::string& name, const VariantMap& members);
    virtual void raiseEventObject(const std::string& name, const VariantList& args);

    // A DOM-style event: "type", "target", "currentTarget", "eventPhase" (2),
    // "bubbles", "cancelable", "namespaceURI", then the caller's members
    // where they take no key of those, then "arguments".
    static VariantMap buildEventObject(const JSAPIPtr& source, const std::string& name,
                                       const VariantMap& members, const VariantList& args);
    static VariantMap buildEventObject(const JSAPIPtr& source, const std::string& name, const VariantList& args);
    static VariantMap buildEventObject(const JSAPIPtr& source, const std::string& name, const VariantMap& members);

    virtual void eventNameHook(const std::string& name);
    virtual void eventNameHook(const std::wstring& name);

    // Proxies receive this object's events in its stead. Held weakly, in
    // attach order; the same proxy may be attached more than once.
    virtual void attachProxy(const JSAPIWeakPtr& proxy);
    // Removes every entry for that object, and every expired entry.
    virtual void detachProxy(const JSAPIPtr& proxy);

    // A listener with its identity, read once when it is added, so that
    // finding it again calls no page object under eventMutex.
    struct Listener {
        JSObjectPtr page;
        void* identity;
    };
    // Event name -> listener; equal names keep their insertion order.
    typedef std::multimap<std::string, Listener> ListenerMap;
    // Event object's address -> event object.
    typedef std::map<void*, JSObjectPtr> EventObjectMap;

protected:
    // Both keyed by the page objects' context key.
    std::map<void*, ListenerMap> listeners;
    std::map<void*, EventObjectMap> eventObjects;
    std::vector<JSAPIWeakPtr> proxies;

    boost::recursive_mutex eventMutex;  // listeners, eventObjects
    boost::recursive_mutex proxyMutex;  // proxies
    boost::recursive_mutex zoneMutex;   // the zones (and subclasses' member tables)

    // Queues a call of the page object unless it is no longer usable; its
    // failure stays here.
    static void deliverCall(const JSObjectPtr& page, const std::string& name, const VariantList& args);
    // This object is raising an event on the calling thread.
    bool raisingOnThisThread() const;

    // The base zone, and the zones each thread has entered and not yet left,
    // innermost last; a thread with none has no entry.
    int zoneBase;
    std::map<std::thread::id, std::vector<int>> enteredZones;
    // Read and written by any thread without the mutexes: an operation that
    // has passed its validity check completes.
    std::atomic<bool> isValid;

private:
    // The live proxies that can raise events; expired entries are purged on
    // the way.
    std::vector<boost::shared_ptr<JSAPIImpl>> liveProxies();
    // Copies of the listeners and event objects, taken under eventMutex.
    void copyReceivers(std::map<void*, ListenerMap>& listenerCopy,
                       std::map<void*, EventObjectMap>& objectCopy);
};

}  // namespace FB
