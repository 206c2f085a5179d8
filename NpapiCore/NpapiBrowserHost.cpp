#include "NpapiCore/NpapiBrowserHost.h"

#include "NpapiCore/NPJavascriptObject.h"
#include "NpapiCore/NPObjectAPI.h"
#include "NpapiCore/OwnedNPVariant.h"
#include "ScriptingCore/DOM/Document.h"
#include "ScriptingCore/DOM/Element.h"
#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/ScriptError.h"

#include <cstring>
#include <stdexcept>

#include <boost/make_shared.hpp>

namespace FB {
namespace Npapi {

NpapiBrowserHost::NpapiBrowserHost(const NpapiPluginModulePtr& module, NPP npp)
    : asyncCallEntry(nullptr), module(module), npp(npp) {
    std::memset(&browserFuncs, 0, sizeof(browserFuncs));
}

NpapiBrowserHost::~NpapiBrowserHost() {
    // Objects still queued are not released: the host may die on any thread,
    // and the browser may only be called on its main one. After shutDownHost
    // (which drains the queue) nothing is left here.
}

boost::shared_ptr<NpapiBrowserHost> NpapiBrowserHost::selfPtr() const {
    return boost::static_pointer_cast<NpapiBrowserHost>(
        boost::const_pointer_cast<BrowserHost>(shared_from_this()));
}

NPObjectAPIPtr NpapiBrowserHost::adoptPageObject(NPNVariable variable) {
    NPObject* object = nullptr;
    npnGetValue(variable, &object);
    if (!object) return NPObjectAPIPtr();
    NPObjectAPIPtr page;
    try {
        page = boost::make_shared<NPObjectAPI>(object, selfPtr());
    } catch (...) {
        npnReleaseObject(object);
        throw;
    }
    npnReleaseObject(object);  // the page object holds its own reference
    return page;
}

void NpapiBrowserHost::adoptBrowserFuncs(const NPNetscapeFuncs& table) {
    copyBrowserFuncTable(&browserFuncs, &table);
    asyncCallEntry = browserFuncs.pluginthreadasynccall;
    try {
        pageWindow = adoptPageObject(NPNVWindowNPObject);
        pluginElement = adoptPageObject(NPNVPluginElementNPObject);
    } catch (...) {
        // A page that does not give its objects leaves the slots empty.
    }
    if (pageWindow) {
        const JSObjectPtr document = pageWindow->readProperty("document").heldValue<JSObjectPtr>();
        pageDocument = boost::dynamic_pointer_cast<NPObjectAPI>(document);
    }
}

boost::shared_ptr<DOM::Document> NpapiBrowserHost::documentWrapper() {
    if (!pageDocument) throw std::runtime_error("Cannot find HTML document");
    return BrowserHostPtr(pageDocument->hostLink())->wrapDocument(pageDocument);
}

boost::shared_ptr<DOM::Window> NpapiBrowserHost::windowWrapper() {
    if (!pageWindow) throw std::runtime_error("Cannot find HTML window");
    return BrowserHostPtr(pageWindow->hostLink())->wrapWindow(pageWindow);
}

boost::shared_ptr<DOM::Element> NpapiBrowserHost::elementWrapper() {
    if (!pluginElement) throw std::runtime_error("Cannot find HTML window");
    return BrowserHostPtr(pluginElement->hostLink())->wrapElement(pluginElement);
}

void NpapiBrowserHost::openUrl(const std::string& url, const std::string& target) {
    npnPushPopupsEnabledState(true);
    npnGetURL(url.c_str(), target.c_str());
    npnPopPopupsEnabledState();
}

void NpapiBrowserHost::evaluateScript(const std::string& script) {
    requireMainThread();
    if (!pageWindow) throw std::runtime_error("Cannot find HTML window");
    OwnedNPVariant text(*this);
    toNPVariant(&text.value, variant(script));
    OwnedNPVariant result(*this);
    if (!npnEvaluate(pageWindow->getNPObject(), &text.value.value.stringValue, &result.value))
        throw script_error("Error executing JavaScript code");
}

void NpapiBrowserHost::shutDownHost() {
    std::memset(&browserFuncs, 0, sizeof(browserFuncs));
    asyncCallEntry = nullptr;
    BrowserHost::shutDownHost();
    // Taken out of their slots before they go: a release that comes back
    // here finds the slots empty.
    NPObjectAPIPtr window, element, document;
    window.swap(pageWindow);
    element.swap(pluginElement);
    document.swap(pageDocument);
    window.reset();
    element.reset();
    document.reset();
}

void NpapiBrowserHost::releaseLater(NPObject* object) {
    if (!object) return;
    releaseQueue.push(object);
    if (callerOnMainThread()) releaseDeferredObjects();
}

void NpapiBrowserHost::releaseDeferredObjects() {
    // The browser releases objects on its main thread only; a drop of all
    // script objects elsewhere leaves them queued for the next release there.
    if (!callerOnMainThread()) return;
    // One at a time and outside the queue's lock: a release may deallocate
    // objects whose destruction queues further releases.
    NPObject* object;
    while (releaseQueue.pop(object)) npnReleaseObject(object);
    sweepWrapperCache();
}

void NpapiBrowserHost::sweepWrapperCache() {
    for (auto entry = wrapperCache.begin(); entry != wrapperCache.end();) {
        if (entry->second.expired())
            entry = wrapperCache.erase(entry);
        else
            ++entry;
    }
}

NPJavascriptObject* NpapiBrowserHost::npObjectForJSAPI(const JSAPIWeakPtr& api, bool autoRelease) {
    const JSAPIPtr live = api.lock();
    if (!live) return NPJavascriptObject::createForJSAPI(selfPtr(), api, false);

    const void* key = live.get();
    const auto cached = wrapperCache.find(key);
    if (cached != wrapperCache.end()) {
        const boost::shared_ptr<NPJavascriptObject::SelfReference> reference = cached->second.lock();
        // The address alone is not enough: a new scriptable object may live
        // where a dead one did, whose NPObject the browser still holds.
        if (reference && reference->object()->showsApi(live)) {
            npnRetainObject(reference->object());
            return reference->object();
        }
        wrapperCache.erase(cached);
    }
    NPJavascriptObject* made = NPJavascriptObject::createForJSAPI(selfPtr(), api, autoRelease);
    if (made) wrapperCache[key] = made->sharedReference();
    return made;
}

bool NpapiBrowserHost::browserQueueCall(void (*function)(void*), void* data) {
    if (isShuttingDown()) return false;
    // A browser without the service would accept calls that never run, and
    // their waiters would wait until the instance goes.
    const NPN_PluginThreadAsyncCallProc entry = asyncCallEntry.load();
    if (!entry) return false;
    entry(npp, function, data);
    return true;
}

bool NpapiBrowserHost::uaHasChrome() {
    const char* agent = npnUserAgent();
    return agent && std::strstr(agent, "Chrome");
}

bool NpapiBrowserHost::uaHasFirefox() {
    const char* agent = npnUserAgent();
    return agent && std::strstr(agent, "Firefox");
}

bool NpapiBrowserHost::uaHasSafari() {
    const char* agent = npnUserAgent();
    return agent && std::strstr(agent, "Safari") && !uaHasChrome();
}

}  // namespace Npapi
}  // namespace FB
