// FB::JSAPIImpl: event listeners, event objects and event delivery.
#include <algorithm>
#include <set>
#include <utility>

#include "ScriptingCore/JSAPIImpl.h"
#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/Utf8Tools.h"

namespace FB {

namespace {

typedef boost::recursive_mutex::scoped_lock Lock;

// The objects raising an event on this thread, innermost last. Two objects
// that proxy each other would otherwise forward to each other for ever.
thread_local std::vector<const JSAPIImpl*> raisingHere;

class RaisingMark {
public:
    explicit RaisingMark(const JSAPIImpl* object) { raisingHere.push_back(object); }
    ~RaisingMark() { raisingHere.pop_back(); }
    RaisingMark(const RaisingMark&) = delete;
    RaisingMark& operator=(const RaisingMark&) = delete;
};

// A page object's failure (its host gone, the browser refusing) is its own:
// the next listener still gets the event.
template <typename Delivery>
void passOverFailure(Delivery&& delivery) {
    try {
        delivery();
    } catch (const std::exception&) {
    }
}

bool usable(const JSObjectPtr& page) {
    bool answer = false;
    passOverFailure([&] { answer = page->isUsable(); });
    return answer;
}

bool canBatch(const JSObjectPtr& page) {
    bool answer = false;
    passOverFailure([&] { answer = page->isUsable() && page->canCallBatch(); });
    return answer;
}

// The value with every occurrence of source (held as a scriptable object)
// replaced by proxy, nested lists and maps included.
variant replaceSource(const variant& value, const JSAPI* source, const JSAPIPtr& proxy);

VariantList replaceSource(const VariantList& list, const JSAPI* source, const JSAPIPtr& proxy) {
    VariantList replaced;
    replaced.reserve(list.size());
    for (const variant& element : list) replaced.push_back(replaceSource(element, source, proxy));
    return replaced;
}

VariantMap replaceSource(const VariantMap& map, const JSAPI* source, const JSAPIPtr& proxy) {
    VariantMap replaced;
    for (const auto& entry : map) {
        replaced.emplace_hint(replaced.end(), entry.first, replaceSource(entry.second, source, proxy));
    }
    return replaced;
}

variant replaceSource(const variant& value, const JSAPI* source, const JSAPIPtr& proxy) {
    if (const JSAPIPtr* object = variant_detail::heldAs<JSAPIPtr>(value)) {
        return object->get() == source ? variant(proxy) : value;
    }
    if (const VariantList* list = variant_detail::heldAs<VariantList>(value)) {
        return variant(replaceSource(*list, source, proxy));
    }
    if (const VariantMap* map = variant_detail::heldAs<VariantMap>(value)) {
        return variant(replaceSource(*map, source, proxy));
    }
    return value;
}

}  // namespace

// ---- registration ----
//
// A page object's keys are read before eventMutex is taken, and an entry
// that registration drops is let go after it is released: page objects run
// no code under the lock.

namespace {

// The listener registered under name with that identity, or the end.
JSAPIImpl::ListenerMap::iterator registeredAs(JSAPIImpl::ListenerMap& group, const std::string& name,
                                              void* identity) {
    const auto registered = group.equal_range(name);
    for (auto it = registered.first; it != registered.second; ++it) {
        if (it->second.identity == identity) return it;
    }
    return group.end();
}

}  // namespace

void JSAPIImpl::addEventListener(const std::string& name, const JSObjectPtr& listener) {
    if (!listener) throw invalid_arguments();
    void* const context = listener->contextKey();
    void* const identity = listener->identityKey();
    Lock lock(eventMutex);
    ListenerMap& group = listeners[context];
    // After the listeners already registered under the name.
    if (registeredAs(group, name, identity) == group.end()) {
        group.emplace_hint(group.upper_bound(name), name, Listener{listener, identity});
    }
}

void JSAPIImpl::removeEventListener(const std::string& name, const JSObjectPtr& listener) {
    if (!listener) throw invalid_arguments();
    void* const context = listener->contextKey();
    void* const identity = listener->identityKey();
    JSObjectPtr removed;
    Lock lock(eventMutex);
    ListenerMap& group = listeners[context];
    const auto found = registeredAs(group, name, identity);
    if (found == group.end()) return;
    removed.swap(found->second.page);
    group.erase(found);
}

void JSAPIImpl::attachEventObject(const JSObjectPtr& object) {
    if (!object) throw invalid_arguments();
    void* const context = object->contextKey();
    JSObjectPtr replaced = object;
    Lock lock(eventMutex);
    eventObjects[context][object.get()].swap(replaced);
}

void JSAPIImpl::detachEventObject(const JSObjectPtr& object) {
    if (!object) throw invalid_arguments();
    void* const context = object->contextKey();
    JSObjectPtr removed;
    Lock lock(eventMutex);
    const auto group = eventObjects.find(context);
    if (group == eventObjects.end()) return;
    const auto found = group->second.find(object.get());
    if (found == group->second.end()) return;
    removed.swap(found->second);
    group->second.erase(found);
}

// ---- delivery ----

void JSAPIImpl::deliverCall(const JSObjectPtr& page, const std::string& name, const VariantList& args) {
    passOverFailure([&] {
        if (page->isUsable()) page->callMethodAsync(name, args);
    });
}

bool JSAPIImpl::raisingOnThisThread() const {
    for (const JSAPIImpl* object : raisingHere) {
        if (object == this) return true;
    }
    return false;
}

namespace {

std::vector<JSObjectPtr> usableOnes(std::vector<JSObjectPtr> pages) {
    pages.erase(std::remove_if(pages.begin(), pages.end(), [](const JSObjectPtr& p) { return !usable(p); }),
                pages.end());
    return pages;
}

std::vector<JSObjectPtr> listenersFor(const JSAPIImpl::ListenerMap& group, const std::string& name) {
    std::vector<JSObjectPtr> found;
    const auto registered = group.equal_range(name);
    for (auto it = registered.first; it != registered.second; ++it) found.push_back(it->second.page);
    return found;
}

std::vector<JSObjectPtr> objectsOf(const std::map<void*, JSObjectPtr>& group) {
    std::vector<JSObjectPtr> found;
    for (const auto& entry : group) found.push_back(entry.second);
    return found;
}

}  // namespace

// Delivery works on copies: listeners added or removed while it runs do not
// change it.
void JSAPIImpl::copyReceivers(std::map<void*, ListenerMap>& listenerCopy,
                              std::map<void*, EventObjectMap>& objectCopy) {
    Lock lock(eventMutex);
    listenerCopy = listeners;
    objectCopy = eventObjects;
}

void JSAPIImpl::dispatchEvent(const std::string& name, const VariantList& args) {
    std::map<void*, ListenerMap> listenerCopy;
    std::map<void*, EventObjectMap> objectCopy;
    copyReceivers(listenerCopy, objectCopy);
    const std::vector<JSObjectPtr> none;

    // Listeners, group by group: the group's first usable listener may take
    // the whole group (its listeners and event objects) in one batch call.
    std::set<void*> batched;
    for (const auto& group : listenerCopy) {
        const std::vector<JSObjectPtr> named = usableOnes(listenersFor(group.second, name));
        bool batchPossible = true;
        for (const JSObjectPtr& listener : named) {
            if (batchPossible && canBatch(listener)) {
                batched.insert(group.first);
                const auto objects = objectCopy.find(group.first);
                const std::vector<JSObjectPtr> groupObjects =
                    objects == objectCopy.end() ? none : usableOnes(objectsOf(objects->second));
                passOverFailure([&] { listener->callBatch(name, args, named, groupObjects); });
                break;
            }
            passOverFailure([&] { listener->callMethodAsync("", args); });
            batchPossible = false;
        }
    }

    // Event objects of the groups no batch has reached. Once one of them
    // batches, the batch takes those not yet called on their own.
    for (const auto& group : objectCopy) {
        if (batched.count(group.first) != 0) continue;
        const std::vector<JSObjectPtr> objects = usableOnes(objectsOf(group.second));
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            const JSObjectPtr& object = *it;
            if (canBatch(object)) {
                const std::vector<JSObjectPtr> rest(it, objects.end());
                passOverFailure([&] { object->callBatch(name, args, none, rest); });
                break;
            }
            passOverFailure([&] { object->callMethodAsync(name, args); });
        }
    }
}

std::vector<boost::shared_ptr<JSAPIImpl>> JSAPIImpl::liveProxies() {
    // Taken out under the lock and called outside it: a proxy's own raise
    // takes its locks, and it may proxy this object in turn. The proxies are
    // held until the lock is released, so none is destroyed under it.
    std::vector<JSAPIPtr> held;
    std::vector<boost::shared_ptr<JSAPIImpl>> live;
    {
        Lock lock(proxyMutex);
        std::vector<JSAPIWeakPtr> kept;
        for (const JSAPIWeakPtr& entry : proxies) {
            if (JSAPIPtr proxy = entry.lock()) {
                kept.push_back(entry);
                held.push_back(proxy);
            }
        }
        proxies.swap(kept);
    }
    // Only objects with events of their own can raise them.
    for (const JSAPIPtr& proxy : held) {
        if (auto impl = boost::dynamic_pointer_cast<JSAPIImpl>(proxy)) live.push_back(impl);
    }
    return live;
}

void JSAPIImpl::raiseEvent(const std::string& name, const VariantList& args) {
    if (!isValid) return;
    const JSAPIPtr self = shared_from_this();
    if (raisingOnThisThread()) return;
    RaisingMark mark(this);
    for (const auto& proxy : liveProxies()) proxy->raiseEvent(name, replaceSource(args, this, proxy));
    try {
        dispatchEvent(name, args);
    } catch (const script_error&) {
    }
}

void JSAPIImpl::raiseEvent(const std::wstring& name, const VariantList& args) {
    raiseEvent(utf8FromWide(name), args);
}

void JSAPIImpl::raiseEventObject(const std::string& name, const VariantMap& members, const VariantList& args) {
    if (!isValid) return;
    const JSAPIPtr self = shared_from_this();
    if (raisingOnThisThread()) return;
    RaisingMark mark(this);
    for (const auto& proxy : liveProxies()) {
        proxy->raiseEventObject(name, replaceSource(members, this, proxy), replaceSource(args, this, proxy));
    }

    const VariantList event{variant(buildEventObject(self, name, members, args))};
    std::map<void*, ListenerMap> listenerCopy;
    std::map<void*, EventObjectMap> objectCopy;
    copyReceivers(listenerCopy, objectCopy);
    for (const auto& group : listenerCopy) {
        for (const JSObjectPtr& listener : listenersFor(group.second, name)) deliverCall(listener, "", event);
    }
    for (const auto& group : objectCopy) {
        for (const JSObjectPtr& object : objectsOf(group.second)) deliverCall(object, name, event);
    }
}

void JSAPIImpl::raiseEventObject(const std::string& name, const VariantMap& members) {
    raiseEventObject(name, members, VariantList());
}

void JSAPIImpl::raiseEventObject(const std::string& name, const VariantList& args) {
    raiseEventObject(name, VariantMap(), args);
}

// ---- event objects ----

VariantMap JSAPIImpl::buildEventObject(const JSAPIPtr& source, const std::string& name, const VariantMap& members,
                                       const VariantList& args) {
    VariantMap event;
    event["type"] = variant(name);
    event["target"] = variant(source);
    event["currentTarget"] = variant(source);
    event["eventPhase"] = variant(2);
    event["bubbles"] = variant(false);
    event["cancelable"] = variant(false);
    event["namespaceURI"] = variant(name);
    event.insert(members.begin(), members.end());  // never replaces the entries above
    event["arguments"] = variant(args);
    return event;
}

VariantMap JSAPIImpl::buildEventObject(const JSAPIPtr& source, const std::string& name, const VariantList& args) {
    return buildEventObject(source, name, VariantMap(), args);
}

VariantMap JSAPIImpl::buildEventObject(const JSAPIPtr& source, const std::string& name,
                                       const VariantMap& members) {
    return buildEventObject(source, name, members, VariantList());
}

}  // namespace FB
