#include "ScriptingCore/JSObject.h"

#include <stdexcept>

#include <boost/bind/bind.hpp>

#include "ScriptingCore/BrowserHost.h"

namespace FB {

JSObject::JSObject(const boost::shared_ptr<BrowserHost>& host) : host(host) {}

JSObject::~JSObject() {}

void* JSObject::identityKey() { return nullptr; }

void* JSObject::contextKey() { return nullptr; }

bool JSObject::canCallBatch() { return false; }

void JSObject::callBatch(const std::string&, const VariantList&, const std::vector<JSObjectPtr>&,
                         const std::vector<JSObjectPtr>&) {}

JSObjectPtr JSObject::ownPointer() {
    // boost::bad_weak_ptr when no shared pointer owns this object.
    return boost::static_pointer_cast<JSObject>(shared_from_this());
}

boost::shared_ptr<BrowserHost> JSObject::hostForAsyncCall() const {
    // Locked once: the host may go on another thread between a test of the
    // weak link and a second lock of it.
    boost::shared_ptr<BrowserHost> strongHost = host.lock();
    if (!strongHost) throw std::runtime_error("Cannot invoke asynchronously");
    return strongHost;
}

void JSObject::callMethodAsync(const std::string& name, const VariantList& args) {
    const boost::shared_ptr<BrowserHost> strongHost = hostForAsyncCall();
    const JSObjectPtr self = ownPointer();
    // Bound through the virtual slot, so a binding's override runs.
    strongHost->runLaterOnMainThread(
        self, boost::bind(&JSObject::runQueuedCall, self.get(), args, name));
}

void JSObject::runQueuedCall(const VariantList& args, const std::string& name) {
    const JSObjectPtr self = ownPointer();
    const boost::shared_ptr<BrowserHost> strongHost(host);  // boost::bad_weak_ptr when gone
    strongHost->invokeAfterDelay(0, self, args, name);  // the timer handle is not needed
}

void JSObject::writePropertyAsync(const std::string& name, const variant& value) {
    const boost::shared_ptr<BrowserHost> strongHost = hostForAsyncCall();
    const JSObjectPtr self = ownPointer();
    void (JSAPI::*write)(const std::string&, const variant&) = &JSAPI::writeProperty;
    strongHost->runLaterOnMainThread(self, boost::bind(write, self.get(), name, value));
}

}  // namespace FB
