/*
 * Implements the NPClass through which the page scripts one of the plug-in's scriptable objects.
 * Each static class entry checks its NPObject for null and forwards to a member method. Every
 * member method runs its work through guarded, which locks the weakly held host and scriptable
 * object for the call and turns any exception into false. Identifiers are read as indexes or
 * names, and values cross through the host's conversions. createForJSAPI makes and binds an
 * object, optionally asking the host to keep its scriptable object alive.
 */
#include "NpapiCore/NPJavascriptObject.h"

#include "NpapiCore/NPJavascriptObjectBuiltins.h"
#include "NpapiCore/NpapiBrowserHost.h"
#include "ScriptingCore/JSAPI.h"
#include "ScriptingCore/ScriptError.h"

#include <typeinfo>
#include <vector>

#include <boost/make_shared.hpp>

namespace FB {
namespace Npapi {

namespace {
// The three built-in member names. getProperty answers them before the scriptable object is asked,
// hasProperty always reports them, and enumerate appends them.
const char* const kAddEventListener = "addEventListener";
const char* const kRemoveEventListener = "removeEventListener";
const char* const kGetLastException = "getLastException";
}  // namespace

// One value shared by all these objects: reportScriptError overwrites it, and the getLastException
// built-in returns it.
variant NPJavascriptObject::lastScriptError;

// isOwnNPObject recognises these objects only by this table's address, so this must be the table
// createForJSAPI hands to the browser.
NPClass NPJavascriptObject::npClass = {
    NP_CLASS_STRUCT_VERSION_CTOR,
    &NPJavascriptObject::onAllocate,
    &NPJavascriptObject::onDeallocate,
    &NPJavascriptObject::onInvalidate,
    &NPJavascriptObject::onHasMethod,
    &NPJavascriptObject::onInvoke,
    &NPJavascriptObject::onInvokeDefault,
    &NPJavascriptObject::onHasProperty,
    &NPJavascriptObject::onGetProperty,
    &NPJavascriptObject::onSetProperty,
    &NPJavascriptObject::onRemoveProperty,
    &NPJavascriptObject::onEnumerate,
    &NPJavascriptObject::onConstruct,
};

// The browser fills _class and referenceCount after onAllocate returns, so they are only zeroed
// here.
NPJavascriptObject::NPJavascriptObject() : usable(true), autoRelease(false) {
    _class = nullptr;  // the browser sets the class and the count
    referenceCount = 0;
    // Only this object owns its self reference, and the listener built-ins hold it weakly, so
    // their locks fail once the destructor has run.
    selfReference = boost::make_shared<SelfReference>(this);
    addEventListenerFn = boost::make_shared<NPO_addEventListener>(selfReference);
    removeEventListenerFn = boost::make_shared<NPO_removeEventListener>(selfReference);
    getLastExceptionFn = boost::make_shared<NPO_getLastException>();
}

NPJavascriptObject::~NPJavascriptObject() {
    // Only an auto-release object asked the host to keep its scriptable object, so only it asks
    // the host to drop it, and only while both are still alive.
    if (!autoRelease) return;
    try {
        const boost::shared_ptr<NpapiBrowserHost> host = weakHost.lock();
        const JSAPIPtr api = weakApi.lock();
        if (host && api) host->dropScriptObject(api);
    } catch (...) {
        // Inside the browser's deallocate: nothing may escape.
    }
}

NPJavascriptObject* NPJavascriptObject::createForJSAPI(const boost::shared_ptr<NpapiBrowserHost>& host,
                                                       const JSAPIWeakPtr& api, bool autoRelease) {
    NPObject* made = host->npnCreateObject(&npClass);
    if (!made) return nullptr;
    // fromNPObject is a plain static_cast, valid only for objects whose class is npClass. Anything
    // else gives back its creation reference and yields null.
    if (!isOwnNPObject(made)) {
        // Not made through our allocate: nothing of ours to bind.
        host->npnReleaseObject(made);
        return nullptr;
    }
    NPJavascriptObject* object = fromNPObject(made);
    object->bindApi(api, host);
    object->autoRelease = autoRelease;
    if (autoRelease) {
        // The keep happens only while the scriptable object is alive. If it has expired, the
        // object is bound to nothing live and every entry answers false.
        if (const JSAPIPtr live = api.lock()) {
            try {
                host->keepScriptObject(live);
            } catch (...) {
                // The creation reference is given back before the host's exception reaches the
                // caller, so the browser can free the object.
                host->npnReleaseObject(made);
                throw;
            }
        }
    }
    return object;
}

bool NPJavascriptObject::isOwnNPObject(const NPObject* object) { return object && object->_class == &npClass; }

void NPJavascriptObject::bindApi(const JSAPIWeakPtr& api, const boost::weak_ptr<NpapiBrowserHost>& host) {
    weakApi = api;
    weakHost = host;
}

JSAPIPtr NPJavascriptObject::lockApi() const {
    const JSAPIPtr api = weakApi.lock();
    // std::bad_cast is the "gone" signal: guarded catches it like any other failure and answers
    // false.
    if (!api) throw std::bad_cast();
    return api;
}

boost::shared_ptr<NpapiBrowserHost> NPJavascriptObject::lockHost() {
    const boost::shared_ptr<NpapiBrowserHost> host = weakHost.lock();
    if (!host) {
        // Losing the host invalidates this object for good. usable turns false, so every later
        // entry is refused at once, and the scriptable object is marked invalid.
        invalidate();
        throw std::bad_cast();
    }
    return host;
}

bool NPJavascriptObject::showsApi(const JSAPIPtr& api) const { return usable && weakApi.lock() == api; }

// ---- the member entries -----------------------------------------------------------

template <typename Work>
bool NPJavascriptObject::guarded(Work work) {
    if (!usable || weakApi.expired() || weakHost.expired()) return false;
    try {
        const boost::shared_ptr<NpapiBrowserHost> host = lockHost();
        const JSAPIPtr api = lockApi();
        return work(*host, *api);
    } catch (const script_error& error) {
        // Only script_error reaches the page as an exception, and its message is what
        // getLastException returns next.
        reportScriptError(error.what());
    } catch (...) {
        // Conversions, dead objects and anything else: false, and the page
        // gets no exception. Nothing may reach the browser.
    }
    return false;
}

void NPJavascriptObject::reportScriptError(const std::string& message) {
    try {
        // The exception is set on this object only while the host lives. The message is recorded
        // either way.
        if (const boost::shared_ptr<NpapiBrowserHost> host = weakHost.lock()) host->npnSetException(this, message.c_str());
        lastScriptError = variant(message);
    } catch (...) {
    }
}

std::string NPJavascriptObject::methodName(NpapiBrowserHost& host, NPIdentifier name) {
    // A null identifier gives "". invokeDefault relies on this: it calls invoke with a null name,
    // so callMethod receives "".
    return name ? host.identifierText(name) : std::string();
}

namespace {

bool answersAsMethod(JSAPI& api, const std::string& name) {
    // toString always counts as a method. Any other name counts only when it has a method but no
    // method object; a name with both answers false here, and hasProperty reports it as a
    // property.
    return name == "toString" || (!api.methodObjectExists(name) && api.methodExists(name));
}

bool isBuiltinName(const std::string& name) {
    return name == kAddEventListener || name == kRemoveEventListener || name == kGetLastException;
}

VariantList argumentList(NpapiBrowserHost& host, const NPVariant* args, uint32_t argCount) {
    VariantList list;
    list.reserve(argCount);
    for (uint32_t i = 0; i < argCount; ++i) list.push_back(host.fromNPVariant(args[i]));
    return list;
}

void clearResult(NPVariant* result) {
    // Clearing first means that a false answer leaves a void result rather than whatever the
    // browser passed in.
    if (!result) return;
    result->type = NPVariantType_Void;
    result->value.objectValue = nullptr;
}

}  // namespace

void NPJavascriptObject::invalidate() {
    usable = false;
    try {
        if (const JSAPIPtr api = weakApi.lock()) api->markInvalid();
    } catch (...) {
    }
}

bool NPJavascriptObject::hasMethod(NPIdentifier name) {
    return guarded([&](NpapiBrowserHost& host, JSAPI& api) { return answersAsMethod(api, methodName(host, name)); });
}

bool NPJavascriptObject::invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    clearResult(result);
    return guarded([&](NpapiBrowserHost& host, JSAPI& api) {
        // The answer is written into the browser's result only after callMethod succeeds; a throw
        // leaves the result void.
        const variant answer = api.callMethod(methodName(host, name), argumentList(host, args, argCount));
        host.toNPVariant(result, answer);
        return true;
    });
}

bool NPJavascriptObject::invokeDefault(const NPVariant* args, uint32_t argCount, NPVariant* result) {
    return invoke(nullptr, args, argCount, result);
}

bool NPJavascriptObject::hasProperty(NPIdentifier name) {
    return guarded([&](NpapiBrowserHost& host, JSAPI& api) {
        // Integer identifiers are index questions. Names are checked in this order: built-ins,
        // then method objects (except toString), then plain methods, which answer false, then
        // properties. For example, "toString" answers false here but true in hasMethod.
        if (!host.npnIdentifierIsString(name)) return api.indexExists(host.npnIntFromIdentifier(name));
        const std::string text = host.identifierText(name);
        if (isBuiltinName(text)) return true;
        if (text != "toString" && api.methodObjectExists(text)) return true;
        if (answersAsMethod(api, text)) return false;
        return api.propertyExists(text);
    });
}

bool NPJavascriptObject::getProperty(NPIdentifier name, NPVariant* result) {
    clearResult(result);
    return guarded([&](NpapiBrowserHost& host, JSAPI& api) {
        variant value;
        if (!host.npnIdentifierIsString(name)) {
            value = api.readIndex(host.npnIntFromIdentifier(name));
        } else {
            const std::string text = host.identifierText(name);
            // Built-ins take precedence over any member of the same name on the scriptable object.
            if (text == kAddEventListener)
                value = variant(addEventListenerFn, true);
            else if (text == kRemoveEventListener)
                value = variant(removeEventListenerFn, true);
            else if (text == kGetLastException)
                value = variant(getLastExceptionFn, true);
            else if (api.methodObjectExists(text))
                value = variant(api.methodObject(text));
            else
                value = api.readProperty(text);
        }
        host.toNPVariant(result, value);
        return true;
    });
}

bool NPJavascriptObject::setProperty(NPIdentifier name, const NPVariant* value) {
    return guarded([&](NpapiBrowserHost& host, JSAPI& api) {
        const variant written = host.fromNPVariant(*value);
        if (!host.npnIdentifierIsString(name)) {
            api.writeIndex(host.npnIntFromIdentifier(name), written);
            return true;
        }
        const std::string text = host.identifierText(name);
        // A name that has a method object cannot be overwritten; guarded turns this script_error
        // into the page's exception.
        if (api.methodObjectExists(text)) throw script_error("This property cannot be changed");
        api.writeProperty(text, written);
        return true;
    });
}

bool NPJavascriptObject::removeProperty(NPIdentifier name) {
    return guarded([&](NpapiBrowserHost& host, JSAPI& api) {
        if (host.npnIdentifierIsString(name))
            api.deleteProperty(host.identifierText(name));
        else
            api.deleteIndex(host.npnIntFromIdentifier(name));
        return true;
    });
}

bool NPJavascriptObject::enumerate(NPIdentifier** identifiers, uint32_t* count) {
    // Null outputs are refused before anything is touched. Otherwise the outputs are reset, so
    // every false answer leaves null and 0.
    if (!identifiers || !count) return false;
    *identifiers = nullptr;
    *count = 0;
    return guarded([&](NpapiBrowserHost& host, JSAPI& api) {
        std::vector<std::string> names;
        api.listMemberNames(names);
        // The built-ins are appended after the scriptable object's names, with no check for
        // duplicates.
        names.push_back(kAddEventListener);
        names.push_back(kRemoveEventListener);
        names.push_back(kGetLastException);
        // The array comes from the browser's allocator because the browser frees it. For example,
        // 5 member names plus the 3 built-ins ask for 8 * sizeof(NPIdentifier) bytes.
        NPIdentifier* ids = static_cast<NPIdentifier*>(host.npnMemAlloc(
            static_cast<uint32_t>(names.size() * sizeof(NPIdentifier))));
        if (!ids) return false;
        for (std::size_t i = 0; i < names.size(); ++i) ids[i] = host.npnGetStringIdentifier(names[i].c_str());
        *identifiers = ids;
        *count = static_cast<uint32_t>(names.size());
        return true;
    });
}

bool NPJavascriptObject::construct(const NPVariant* args, uint32_t argCount, NPVariant* result) {
    clearResult(result);
    return guarded([&](NpapiBrowserHost& host, JSAPI& api) {
        host.toNPVariant(result, api.constructObject(argumentList(host, args, argCount)));
        return true;
    });
}

// ---- the class entries -------------------------------------------------------------------

NPObject* NPJavascriptObject::onAllocate(NPP, NPClass*) {
    // Nothing may throw into the browser; null tells it that no object was made.
    try {
        return new NPJavascriptObject();
    } catch (...) {
        return nullptr;
    }
}

void NPJavascriptObject::onDeallocate(NPObject* object) {
    // The destructor is virtual, so deleting through fromNPObject runs it, and with it the
    // auto-release drop.
    if (object) delete fromNPObject(object);
}

void NPJavascriptObject::onInvalidate(NPObject* object) {
    if (object) fromNPObject(object)->invalidate();
}

bool NPJavascriptObject::onHasMethod(NPObject* object, NPIdentifier name) {
    return object && fromNPObject(object)->hasMethod(name);
}

bool NPJavascriptObject::onInvoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                  NPVariant* result) {
    return object && fromNPObject(object)->invoke(name, args, argCount, result);
}

bool NPJavascriptObject::onInvokeDefault(NPObject* object, const NPVariant* args, uint32_t argCount,
                                         NPVariant* result) {
    return object && fromNPObject(object)->invokeDefault(args, argCount, result);
}

bool NPJavascriptObject::onHasProperty(NPObject* object, NPIdentifier name) {
    return object && fromNPObject(object)->hasProperty(name);
}

bool NPJavascriptObject::onGetProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
    return object && fromNPObject(object)->getProperty(name, result);
}

bool NPJavascriptObject::onSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
    // setProperty dereferences value, so a null value is refused here.
    return object && value && fromNPObject(object)->setProperty(name, value);
}

bool NPJavascriptObject::onRemoveProperty(NPObject* object, NPIdentifier name) {
    return object && fromNPObject(object)->removeProperty(name);
}

bool NPJavascriptObject::onEnumerate(NPObject* object, NPIdentifier** identifiers, uint32_t* count) {
    return object && fromNPObject(object)->enumerate(identifiers, count);
}

bool NPJavascriptObject::onConstruct(NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    return object && fromNPObject(object)->construct(args, argCount, result);
}

}  // namespace Npapi
}  // namespace FB
