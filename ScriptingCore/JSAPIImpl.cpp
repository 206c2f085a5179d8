#include "ScriptingCore/JSAPIImpl.h"

#include <algorithm>

#include "ScriptingCore/Utf8Tools.h"

namespace FB {

JSAPIImpl::JSAPIImpl() : JSAPIImpl(0) {}

JSAPIImpl::JSAPIImpl(const int& zone) : zoneStack(1, zone), isValid(true), enteredZones(0) {}

JSAPIImpl::~JSAPIImpl() = default;

void JSAPIImpl::markInvalid() { isValid = false; }

void JSAPIImpl::onHostShutdown() {}

void JSAPIImpl::enterZone(const int& zone) {
    zoneMutex.lock();  // released by the matching leaveZone
    zoneStack.push_back(zone);
    ++enteredZones;
}

void JSAPIImpl::leaveZone() {
    // Fails only while another thread holds the mutex, and then this thread
    // has no zone of its own to leave.
    if (!zoneMutex.try_lock()) return;
    if (enteredZones > 0) {
        zoneStack.pop_back();
        --enteredZones;
        zoneMutex.unlock();  // the lock its enterZone took
    }
    zoneMutex.unlock();
}

void JSAPIImpl::setBaseZone(const int& zone) {
    boost::recursive_mutex::scoped_lock lock(zoneMutex);
    zoneStack.front() = zone;
}

int JSAPIImpl::baseZone() {
    boost::recursive_mutex::scoped_lock lock(zoneMutex);
    return zoneStack.front();
}

int JSAPIImpl::currentZone() {
    boost::recursive_mutex::scoped_lock lock(zoneMutex);
    return zoneStack.back();
}

void JSAPIImpl::eventNameHook(const std::string&) {}

void JSAPIImpl::eventNameHook(const std::wstring& name) { eventNameHook(utf8FromWide(name)); }

void JSAPIImpl::attachProxy(const JSAPIWeakPtr& proxy) {
    boost::recursive_mutex::scoped_lock lock(proxyMutex);
    proxies.push_back(proxy);
}

void JSAPIImpl::detachProxy(const JSAPIPtr& proxy) {
    boost::recursive_mutex::scoped_lock lock(proxyMutex);
    proxies.erase(std::remove_if(proxies.begin(), proxies.end(),
                                 [&proxy](const JSAPIWeakPtr& entry) {
                                     const JSAPIPtr object = entry.lock();
                                     return !object || object.get() == proxy.get();
                                 }),
                  proxies.end());
}

}  // namespace FB
