#pragma once
// FB::Npapi::NPJavascriptObject: one of the plug-in's scriptable objects
// (FB::JSAPI) as the page sees it, an NPObject of the plug-in's own class.
// Each class entry turns a script access into the matching FB::JSAPI
// operation, with identifiers read as names or indexes and values converted
// by the host. Every such object also answers "addEventListener",
// "removeEventListener" and "getLastException" itself.
//
// Made by the browser (NPN_CreateObject, through createForJSAPI) and
// deallocated by it when its reference count reaches 0. It holds its
// scriptable object and host weakly; with auto-release the host keeps the
// scriptable object alive until the browser lets this object go.
//
// Main thread only. No exception ever leaves a class entry: a script error
// becomes the page's exception (NPN_SetException) and is kept as the last
// script error; any other failure (a dead object, scriptable object or
// host, a conversion) answers false with nothing set.
#include "NpapiCore/ShareableReference.h"
#include "ScriptingCore/APITypes.h"
#include "ScriptingCore/Variant.h"
#include "npapi/Npapi.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace FB {
namespace Npapi {

class NpapiBrowserHost;

class NPJavascriptObject : public NPObject {
public:
    typedef ShareableReference<NPJavascriptObject> SelfReference;
    // The built-in function objects ("addEventListener",
    // "removeEventListener", "getLastException").
    class NPO_addEventListener;
    class NPO_removeEventListener;
    class NPO_getLastException;

    virtual ~NPJavascriptObject();

    // A new object for api through the browser (its creation reference is
    // the caller's); null when the browser makes none.
    static NPJavascriptObject* createForJSAPI(const boost::shared_ptr<NpapiBrowserHost>& host,
                                              const JSAPIWeakPtr& api, bool autoRelease);
    // Whether object is one of these (by its class).
    static bool isOwnNPObject(const NPObject* object);
    // The enclosing object of one of these NPObjects.
    static NPJavascriptObject* fromNPObject(NPObject* object) { return static_cast<NPJavascriptObject*>(object); }

    void bindApi(const JSAPIWeakPtr& api, const boost::weak_ptr<NpapiBrowserHost>& host);
    // std::bad_cast when the scriptable object is gone.
    JSAPIPtr lockApi() const;
    // std::bad_cast (after invalidating this object) when the host is gone.
    boost::shared_ptr<NpapiBrowserHost> lockHost();
    boost::shared_ptr<NpapiBrowserHost> liveHost() const { return weakHost.lock(); }
    // Whether this object shows exactly api, and can still be used.
    bool showsApi(const JSAPIPtr& api) const;
    bool isUsable() const { return usable; }
    // Weak pointers to it expire when this object is deallocated.
    boost::weak_ptr<SelfReference> sharedReference() const { return selfReference; }

    // The last script error any of these objects caught, as its message;
    // holds nothing before the first.
    static variant lastScriptError;
    static NPClass npClass;

    // The class entries' work.
    void invalidate();
    bool hasMethod(NPIdentifier name);
    bool invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result);
    bool invokeDefault(const NPVariant* args, uint32_t argCount, NPVariant* result);
    bool hasProperty(NPIdentifier name);
    bool getProperty(NPIdentifier name, NPVariant* result);
    bool setProperty(NPIdentifier name, const NPVariant* value);
    bool removeProperty(NPIdentifier name);
    bool enumerate(NPIdentifier** identifiers, uint32_t* count);
    bool construct(const NPVariant* args, uint32_t argCount, NPVariant* result);

private:
    NPJavascriptObject();

    // The class entries (static, with NPAPI's signatures).
    static NPObject* onAllocate(NPP npp, NPClass* npClass);
    static void onDeallocate(NPObject* object);
    static void onInvalidate(NPObject* object);
    static bool onHasMethod(NPObject* object, NPIdentifier name);
    static bool onInvoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                         NPVariant* result);
    static bool onInvokeDefault(NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result);
    static bool onHasProperty(NPObject* object, NPIdentifier name);
    static bool onGetProperty(NPObject* object, NPIdentifier name, NPVariant* result);
    static bool onSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value);
    static bool onRemoveProperty(NPObject* object, NPIdentifier name);
    static bool onEnumerate(NPObject* object, NPIdentifier** identifiers, uint32_t* count);
    static bool onConstruct(NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result);

    // Runs one member entry: false at once when this object, its scriptable
    // object or its host is gone; otherwise work(host, api), with every
    // failure turned into the answer false (script errors also into the
    // page's exception).
    template <typename Work>
    bool guarded(Work work);
    void reportScriptError(const std::string& message);
    // The name a hasMethod/invoke identifier stands for ("" for an integer).
    std::string methodName(NpapiBrowserHost& host, NPIdentifier name);

    JSAPIWeakPtr weakApi;
    boost::weak_ptr<NpapiBrowserHost> weakHost;
    bool usable;
    bool autoRelease;
    boost::shared_ptr<SelfReference> selfReference;
    JSAPIPtr addEventListenerFn;
    JSAPIPtr removeEventListenerFn;
    JSAPIPtr getLastExceptionFn;
};

}  // namespace Npapi
}  // namespace FB
