#include "ScriptingCore/JSAPIImpl.h"

#include <algorithm>

#include "ScriptingCore/Utf8Tools.h"

namespace FB {

namespace {

typedef boost::recursive_mutex::scoped_lock Lock;

}  // namespace

JSAPIImpl::JSAPIImpl() : JSAPIImpl(0) {}

JSAPIImpl::JSAPIImpl(const int& zone) : zoneBase(zone), isValid(true) {}

JSAPIImpl::~JSAPIImpl() = default;

void JSAPIImpl::markInvalid() { isValid = false; }

void JSAPIImpl::onHostShutdown() {}

void JSAPIImpl::enterZone(const int& zone) {
    Lock lock(zoneMutex);
    // A thread's list exists only while it holds a zone: an entry that runs
    // out of memory must leave no empty list behind for currentZone to read.
    const auto own = enteredZones.find(std::this_thread::get_id());
    if (own != enteredZones.end()) {
        own->second.push_back(zone);
        return;
    }
    enteredZones.emplace(std::this_thread::get_id(), std::vector<int>{zone});
}

void JSAPIImpl::leaveZone() {
    Lock lock(zoneMutex);
    const auto own = enteredZones.find(std::this_thread::get_id());
    if (own == enteredZones.end()) return;
    own->second.pop_back();
    if (own->second.empty()) enteredZones.erase(own);
}

void JSAPIImpl::setBaseZone(const int& zone) {
    Lock lock(zoneMutex);
    zoneBase = zone;
}

int JSAPIImpl::baseZone() {
    Lock lock(zoneMutex);
    return zoneBase;
}

int JSAPIImpl::currentZone() {
    Lock lock(zoneMutex);
    const auto own = enteredZones.find(std::this_thread::get_id());
    return own == enteredZones.end() ? zoneBase : own->second.back();
}

void JSAPIImpl::eventNameHook(const std::string&) {}

void JSAPIImpl::eventNameHook(const std::wstring& name) { eventNameHook(utf8FromWide(name)); }

void JSAPIImpl::attachProxy(const JSAPIWeakPtr& proxy) {
    Lock lock(proxyMutex);
    proxies.push_back(proxy);
}

void JSAPIImpl::detachProxy(const JSAPIPtr& proxy) {
    // Declared before the lock, so that a proxy whose last reference this is
    // goes after the lock is released.
    std::vector<JSAPIPtr> looked;
    Lock lock(proxyMutex);
    proxies.erase(std::remove_if(proxies.begin(), proxies.end(),
                                 [&](const JSAPIWeakPtr& entry) {
                                     looked.push_back(entry.lock());
                                     return !looked.back() || looked.back().get() == proxy.get();
                                 }),
                  proxies.end());
}

}  // namespace FB
