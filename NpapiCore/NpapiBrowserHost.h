#pragma once
// FB::Npapi::NpapiBrowserHost: the browser host of one NPAPI plug-in
// instance. It holds the instance's copy of the browser's function table and
// its NPP, and every call the binding makes into the browser goes through
// one of its npn* wrappers (an entry the browser did not give answers a
// fixed default and calls nothing). On top of them: the page's window,
// document and plug-in element as page objects, script evaluation, handing
// calls to the browser's main thread, the proxy lookup, the conversions
// between NPVariant and FB::variant, a cache of the NPObjects that show the
// plug-in's scriptable objects, and a queue through which NPObjects dropped
// on any thread are released on the main thread.
//
// Made by NPP_New with boost::make_shared on the browser's main thread and
// owned by the instance data (page objects, streams and scriptable NPObjects
// hold it weakly). Everything runs on the main thread except releaseLater and
// browserQueueCall, which any thread may call. Shut down by NPP_Destroy:
// afterwards the wrappers answer their defaults, browserQueueCall refuses and
// the page wrappers raise "Cannot find HTML window" / "... document"; the
// module's memory and reference functions keep working.
#include "NpapiCore/LockedQueue.h"
#include "NpapiCore/NpapiPluginModule.h"
#include "NpapiCore/ShareableReference.h"
#include "ScriptingCore/BrowserHost.h"
#include "npapi/Npapi.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace FB {
namespace Npapi {

class NPObjectAPI;
class NPJavascriptObject;
class NpapiStream;
typedef boost::shared_ptr<NPObjectAPI> NPObjectAPIPtr;

class NpapiBrowserHost : public BrowserHost {
public:
    NpapiBrowserHost(const NpapiPluginModulePtr& module, NPP npp);
    ~NpapiBrowserHost() override;

    // Copies the module's table (by the version rule) and takes the page's
    // window, plug-in element and document as page objects. A slot whose
    // object the browser does not give stays empty. Raises
    // FB::bad_variant_cast when the window's "document" is no object.
    void adoptBrowserFuncs(const NPNetscapeFuncs& table);

    // ---- FB::BrowserHost ----
    const void* browserInstanceHandle() override { return npp; }
    boost::shared_ptr<DOM::Document> documentWrapper() override;
    boost::shared_ptr<DOM::Window> windowWrapper() override;
    boost::shared_ptr<DOM::Element> elementWrapper() override;
    void openUrl(const std::string& url, const std::string& target) override;
    // Raises std::runtime_error "Cannot find HTML window" without a window,
    // FB::script_error "Error executing JavaScript code" when the browser
    // fails to run it.
    void evaluateScript(const std::string& script) override;
    using BrowserHost::evaluateScript;
    void shutDownHost() override;
    void releaseDeferredObjects() override;
    // The browser's proxy for url: "PROXY host:port" (type: the URL's
    // protocol), "SOCKS host:port" (type "socks") or another keyword with a
    // host and port. "DIRECT" and malformed texts answer false with settings
    // untouched; a browser without the query falls back to the system's.
    bool proxySettingsForUrl(std::map<std::string, std::string>& settings, const std::string& url) override;
    // False (the call is not taken) when shutting down or when the browser
    // has no main-thread call service. Any thread.
    bool browserQueueCall(void (*function)(void*), void* data) override;
    BrowserStreamPtr makeStream(const BrowserStreamRequest& request) override;
    BrowserStreamPtr _createUnsolicitedStream(const BrowserStreamRequest& request) const override;

    // Any thread: the object is released on the main thread, at once when
    // called there.
    void releaseLater(NPObject* object);
    // After NPP_Destroy the browser calls back about none of the instance's
    // streams: each stream made here that still keeps itself for such a
    // call completes as failed, unless it has completed, and lets go of
    // itself. Main thread, after shutDownHost.
    void releaseStreams();

    // ---- values ----
    // Writes value into destination; a held type without a converter leaves
    // destination as it was (callers start it as Void). Raises
    // FB::bad_variant_cast when a text cannot be handed to the browser,
    // boost::bad_weak_ptr without a shared owner of the host.
    void toNPVariant(NPVariant* destination, const variant& value) const;
    // A copy of value; an Object becomes a new page object.
    variant fromNPVariant(const NPVariant& value) const;
    // The scriptable NPObject for api, from the cache (retained) or new
    // (its creation reference is the caller's); null when none can be made.
    NPJavascriptObject* npObjectForJSAPI(const JSAPIWeakPtr& api, bool autoRelease);

    std::string identifierText(NPIdentifier identifier) { return module->identifierText(identifier); }
    bool uaHasChrome();
    bool uaHasFirefox();
    bool uaHasSafari();
    const NpapiPluginModulePtr& pluginModule() const { return module; }

    // ---- the browser's functions, without the NPP ----
    NPError npnGetURL(const char* url, const char* target);
    NPError npnPostURL(const char* url, const char* target, uint32_t len, const char* buf, NPBool file);
    NPError npnGetURLNotify(const char* url, const char* target, void* notifyData);
    NPError npnPostURLNotify(const char* url, const char* target, uint32_t len, const char* buf, NPBool file,
                             void* notifyData);
    NPError npnRequestRead(NPStream* stream, NPByteRange* rangeList);
    NPError npnNewStream(NPMIMEType type, const char* target, NPStream** stream);
    int32_t npnWrite(NPStream* stream, int32_t len, void* buffer);
    NPError npnDestroyStream(NPStream* stream, NPReason reason);
    NPError npnGetValue(NPNVariable variable, void* value);
    NPError npnSetValue(NPPVariable variable, void* value);
    NPError npnGetValueForURL(NPNURLVariable variable, const char* url, char** value, uint32_t* len);
    NPError npnSetValueForURL(NPNURLVariable variable, const char* url, const char* value, uint32_t len);
    NPError npnGetAuthenticationInfo(const char* protocol, const char* host, int32_t port, const char* scheme,
                                     const char* realm, char** username, uint32_t* ulen, char** password,
                                     uint32_t* plen);
    const char* npnUserAgent();
    void npnStatus(const char* message);
    void npnInvalidateRect(NPRect* rect);
    void npnInvalidateRect(NPRect rect);
    void npnInvalidateRegion(NPRegion region);
    void npnForceRedraw();
    void npnPushPopupsEnabledState(NPBool enabled);
    void npnPopPopupsEnabledState();
    bool npnEvaluate(NPObject* object, NPString* script, NPVariant* result);
    NPObject* npnCreateObject(NPClass* npClass);
    bool npnHasMethod(NPObject* object, NPIdentifier name);
    bool npnHasProperty(NPObject* object, NPIdentifier name);
    bool npnGetProperty(NPObject* object, NPIdentifier name, NPVariant* result);
    bool npnSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value);
    bool npnRemoveProperty(NPObject* object, NPIdentifier name);
    bool npnInvoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result);
    bool npnInvokeDefault(NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result);
    bool npnEnumerate(NPObject* object, NPIdentifier** identifiers, uint32_t* count);
    bool npnConstruct(NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result);
    void npnSetException(NPObject* object, const NPUTF8* message);
    void npnPluginThreadAsyncCall(void (*function)(void*), void* userData);
    uint32_t npnScheduleTimer(uint32_t interval, NPBool repeat, void (*timerFunc)(NPP, uint32_t timerID));
    void npnUnscheduleTimer(uint32_t timerID);

    // Through the module's table, which shutdown leaves alone.
    void* npnMemAlloc(uint32_t size) { return module->npnMemAlloc(size); }
    void npnMemFree(void* block) { module->npnMemFree(block); }
    uint32_t npnMemFlush(uint32_t size) { return module->npnMemFlush(size); }
    void npnReleaseVariantValue(NPVariant* variant) { module->npnReleaseVariantValue(variant); }
    NPIdentifier npnGetStringIdentifier(const NPUTF8* name) { return module->npnGetStringIdentifier(name); }
    void npnGetStringIdentifiers(const NPUTF8** names, int32_t count, NPIdentifier* identifiers) {
        module->npnGetStringIdentifiers(names, count, identifiers);
    }
    NPIdentifier npnGetIntIdentifier(int32_t value) { return module->npnGetIntIdentifier(value); }
    bool npnIdentifierIsString(NPIdentifier identifier) { return module->npnIdentifierIsString(identifier); }
    NPUTF8* npnUTF8FromIdentifier(NPIdentifier identifier) { return module->npnUTF8FromIdentifier(identifier); }
    int32_t npnIntFromIdentifier(NPIdentifier identifier) { return module->npnIntFromIdentifier(identifier); }
    NPObject* npnRetainObject(NPObject* object) { return module->npnRetainObject(object); }
    void npnReleaseObject(NPObject* object) { module->npnReleaseObject(object); }

private:
    typedef boost::weak_ptr<ShareableReference<NPJavascriptObject>> CachedObject;

    boost::shared_ptr<NpapiBrowserHost> selfPtr() const;
    // A page object over what the browser hands out for variable (one
    // reference, taken over here); empty when it hands out nothing.
    NPObjectAPIPtr adoptPageObject(NPNVariable variable);
    void sweepWrapperCache();

    NPNetscapeFuncs browserFuncs;
    // The one entry other threads read, while shutdown clears the table.
    std::atomic<NPN_PluginThreadAsyncCallProc> asyncCallEntry;
    NpapiPluginModulePtr module;
    NPP npp;
    NPObjectAPIPtr pageDocument;
    NPObjectAPIPtr pageWindow;
    NPObjectAPIPtr pluginElement;
    LockedQueue<NPObject*> releaseQueue;
    std::map<const void*, CachedObject> wrapperCache;
    // Streams made here, for releaseStreams; the unsolicited-stream maker
    // is const but records its stream too.
    void rememberStream(const boost::shared_ptr<NpapiStream>& stream) const;
    mutable std::vector<boost::weak_ptr<NpapiStream>> madeStreams;
};

typedef boost::shared_ptr<NpapiBrowserHost> NpapiBrowserHostPtr;

// What NPN_PostURLNotify sends for a request: its header text (or a form
// content type and the body's length), a blank line, then the body.
std::string npapiPostBlock(const BrowserStreamRequest& request);

}  // namespace Npapi
}  // namespace FB
