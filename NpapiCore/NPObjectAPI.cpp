/*
 * Wraps an NPObject from the page as a JSObject, so the plug-in can script page objects. The
 * constructor retains the NPObject, and the destructor hands it to the host for release. Every
 * member operation goes through onPage: with the host gone it answers a fixed default. Otherwise
 * it runs on the main thread, calling the plug-in's own scriptable object directly when the
 * NPObject is one of the plug-in's own, and the browser otherwise. Browser refusals become
 * script_error. callBatch delivers events to handlers through a helper function that the host
 * supplies.
 */
#include "NpapiCore/NPObjectAPI.h"

#include "NpapiCore/NPJavascriptObject.h"
#include "NpapiCore/NpapiBrowserHost.h"
#include "NpapiCore/OwnedNPVariant.h"
#include "ScriptingCore/ScriptError.h"

#include <memory>
#include <typeinfo>

namespace FB {
namespace Npapi {

NPObjectAPI::NPObjectAPI(NPObject* object, const boost::shared_ptr<NpapiBrowserHost>& host)
    : JSObject(host), browserHost(host), npObject(object), wrapsOwnApi(false) {
    // Decided before the retain: a plug-in object whose scriptable object
    // has gone refuses the page object, and nothing may stay retained then.
    if (const JSAPIPtr own = innerApi()) {
        // wrapsOwnApi stays true after ownApi expires, so later operations answer their own-gone
        // default rather than asking the browser.
        wrapsOwnApi = true;
        ownApi = own;
    }
    // Balanced by the releaseLater in the destructor.
    if (npObject) host->npnRetainObject(npObject);
}

NPObjectAPI::~NPObjectAPI() {
    try {
        // Without a host nothing is released; nothing may escape a destructor.
        if (const HostPtr host = browserHost.lock()) host->releaseLater(npObject);
    } catch (...) {
    }
}

boost::shared_ptr<NpapiBrowserHost> NPObjectAPI::lockHost() const {
    const HostPtr host = browserHost.lock();
    if (!host) throw std::bad_cast();
    return host;
}

// Requires that this object is already owned by a shared pointer.
NPObjectAPI::SelfPtr NPObjectAPI::self() { return boost::static_pointer_cast<NPObjectAPI>(shared_from_this()); }

template <typename Op>
auto NPObjectAPI::onMainThread(const HostPtr& host, Op op) -> decltype(op()) {
    // On the main thread the operation runs at once. From any other thread the host runs it there,
    // and its answer is returned.
    if (host->callerOnMainThread()) return op();
    return host->runOnMainThread(op);
}

// Only the own path is cut. For example, readProperty then answers false, callMethod answers
// false, and the browser is still not asked.
void NPObjectAPI::markInvalid() { ownApi.reset(); }

void* NPObjectAPI::contextKey() {
    const HostPtr host = browserHost.lock();
    return host ? const_cast<void*>(host->browserInstanceHandle()) : nullptr;
}

JSAPIPtr NPObjectAPI::innerApi() {
    if (!NPJavascriptObject::isOwnNPObject(npObject)) return JSAPIPtr();
    // Foreign objects give an empty pointer. An own object whose scriptable object is gone raises
    // std::bad_cast from lockApi.
    return NPJavascriptObject::fromNPObject(npObject)->lockApi();
}

// ---- member operations ---------------------------------------------------------------

template <typename R, typename OwnOp, typename BrowserOp>
R NPObjectAPI::onPage(const R& hostGone, const R& ownGone, OwnOp ownOp, BrowserOp browserOp) {
    const HostPtr host = browserHost.lock();
    // hostGone is checked first, before any thread hop; ownGone applies only when the own
    // scriptable object has expired.
    if (!host) return hostGone;
    const SelfPtr me = self();
    // me and host are captured by value, so both stay alive until the operation has run on the
    // main thread.
    return onMainThread(host, [me, host, ownGone, ownOp, browserOp]() -> R {
        if (me->wrapsOwnApi) {
            const JSAPIPtr own = me->ownApi.lock();
            return own ? ownOp(*own) : ownGone;
        }
        return browserOp(*me, *host);
    });
}

void NPObjectAPI::listMemberNames(std::vector<std::string>& names) {
    typedef std::vector<std::string> Names;
    const Names found = onPage(
        Names(), Names(),
        [](JSAPI& own) {
            Names listed;
            own.listMemberNames(listed);
            return listed;
        },
        [](NPObjectAPI& me, NpapiBrowserHost& host) {
            Names listed;
            me.browserEnumerate(host, &listed, nullptr);
            return listed;
        });
    // Appends to names without clearing them; a refused enumeration adds nothing.
    names.insert(names.end(), found.begin(), found.end());
}

std::size_t NPObjectAPI::memberCount() {
    return onPage(std::size_t(0), std::size_t(0), [](JSAPI& own) { return own.memberCount(); },
                  [](NPObjectAPI& me, NpapiBrowserHost& host) {
                      std::size_t count = 0;
                      // A refused enumeration leaves the count at 0.
                      me.browserEnumerate(host, nullptr, &count);
                      return count;
                  });
}

bool NPObjectAPI::methodExists(const std::string& name) {
    return onPage(false, false, [name](JSAPI& own) { return own.methodExists(name); },
                  [name](NPObjectAPI& me, NpapiBrowserHost& host) {
                      // A null NPObject answers false without asking the browser.
                      return me.npObject && host.npnHasMethod(me.npObject, me.identifier(host, name));
                  });
}

bool NPObjectAPI::propertyExists(const std::string& name) {
    return onPage(false, false, [name](JSAPI& own) { return own.propertyExists(name); },
                  [name](NPObjectAPI& me, NpapiBrowserHost& host) {
                      return me.npObject && host.npnHasProperty(me.npObject, me.identifier(host, name));
                  });
}

bool NPObjectAPI::indexExists(int index) {
    if (browserHost.expired()) return false;
    // The own case is answered here, on the calling thread. Only a foreign object reaches the
    // browser, which is asked for a property under the integer identifier.
    if (wrapsOwnApi) {
        const JSAPIPtr own = ownApi.lock();
        return own && own->indexExists(index);
    }
    return onPage(false, false, [](JSAPI&) { return false; },
                  [index](NPObjectAPI& me, NpapiBrowserHost& host) {
                      return me.npObject && host.npnHasProperty(me.npObject, host.npnGetIntIdentifier(index));
                  });
}

variant NPObjectAPI::readProperty(const std::string& name) {
    // A gone host gives an empty variant, and a gone own scriptable object gives false. A browser
    // refusal raises script_error.
    return onPage(variant(variant_detail::empty()), variant(false), [name](JSAPI& own) { return own.readProperty(name); },
                  [name](NPObjectAPI& me, NpapiBrowserHost& host) { return me.browserRead(host, name); });
}

// The writes answer a flag only to share the frame of the other operations.
void NPObjectAPI::writeProperty(const std::string& name, const variant& value) {
    // The flag is discarded, so a gone host or own object makes the write do nothing, silently.
    onPage(false, false,
           [name, value](JSAPI& own) {
               own.writeProperty(name, value);
               return true;
           },
           [name, value](NPObjectAPI& me, NpapiBrowserHost& host) {
               me.browserWrite(host, name, value);
               return true;
           });
}

void NPObjectAPI::deleteProperty(const std::string& name) {
    onPage(false, false,
           [name](JSAPI& own) {
               own.deleteProperty(name);
               return true;
           },
           [name](NPObjectAPI& me, NpapiBrowserHost& host) {
               me.browserDelete(host, name);
               return true;
           });
}

variant NPObjectAPI::readIndex(int index) {
    if (browserHost.expired()) return variant(variant_detail::empty());
    if (const JSAPIPtr own = liveOwnApi()) return own->readIndex(index);
    // When liveOwnApi gives nothing, the index goes through the named path as decimal text, for
    // example 3 as "3".
    return readProperty(std::to_string(index));
}

void NPObjectAPI::writeIndex(int index, const variant& value) {
    if (browserHost.expired()) return;
    if (const JSAPIPtr own = liveOwnApi()) return own->writeIndex(index, value);
    writeProperty(std::to_string(index), value);
}

void NPObjectAPI::deleteIndex(int index) {
    if (browserHost.expired()) return;
    if (const JSAPIPtr own = liveOwnApi()) return own->deleteIndex(index);
    deleteProperty(std::to_string(index));
}

variant NPObjectAPI::callMethod(const std::string& name, const VariantList& args) {
    // An empty name reaches the browser as invokeDefault; see browserCall.
    return onPage(variant(false), variant(false), [name, args](JSAPI& own) { return own.callMethod(name, args); },
                  [name, args](NPObjectAPI& me, NpapiBrowserHost& host) { return me.browserCall(host, name, args); });
}

variant NPObjectAPI::constructObject(const VariantList& args) {
    return onPage(variant(false), variant(false), [args](JSAPI& own) { return own.constructObject(args); },
                  [args](NPObjectAPI& me, NpapiBrowserHost& host) { return me.browserConstruct(host, args); });
}

// ---- the browser calls ----------------------------------------------------------------

NPIdentifier NPObjectAPI::identifier(NpapiBrowserHost& host, const std::string& name) const {
    return host.npnGetStringIdentifier(name.c_str());
}

// A page object over no NPObject is one the browser refuses everything; the
// browser itself is never asked about a NULL object.

variant NPObjectAPI::browserRead(NpapiBrowserHost& host, const std::string& name) {
    OwnedNPVariant result(host);
    // A null NPObject and a refusal raise the same error, named after the property. The value is
    // converted while result is still held.
    if (!npObject || !host.npnGetProperty(npObject, identifier(host, name), &result.value)) throw script_error(name);
    return host.fromNPVariant(result.value);
}

void NPObjectAPI::browserWrite(NpapiBrowserHost& host, const std::string& name, const variant& value) {
    if (!npObject) throw script_error(name);
    OwnedNPVariant written(host);
    host.toNPVariant(&written.value, value);
    if (!host.npnSetProperty(npObject, identifier(host, name), &written.value)) throw script_error(name);
}

void NPObjectAPI::browserDelete(NpapiBrowserHost& host, const std::string& name) {
    if (!npObject || !host.npnRemoveProperty(npObject, identifier(host, name))) throw script_error(name);
}

// Either output may be null. names is appended to, and count is overwritten.
bool NPObjectAPI::browserEnumerate(NpapiBrowserHost& host, std::vector<std::string>* names, std::size_t* count) {
    NPIdentifier* ids = nullptr;
    uint32_t listed = 0;
    // A refusal leaves the browser's answers unread: they may be anything.
    if (!npObject || !host.npnEnumerate(npObject, &ids, &listed)) return false;
    const auto freeIds = [&host](NPIdentifier* block) { host.npnMemFree(block); };
    // The identifier block is freed through the browser on every exit after a successful
    // enumerate, even when identifierText throws. unique_ptr skips its deleter for a null block.
    const std::unique_ptr<NPIdentifier, decltype(freeIds)> owned(ids, freeIds);
    if (count) *count = listed;
    // A null block with a non-zero count still sets count but lists no names.
    if (names && ids) {
        for (uint32_t i = 0; i < listed; ++i) names->push_back(host.identifierText(ids[i]));
    }
    return true;
}

variant NPObjectAPI::browserCall(NpapiBrowserHost& host, const std::string& name, const VariantList& args) {
    if (!npObject) throw script_error(name);
    OwnedNPVariantList arguments(host, args.size());
    // Arguments are converted in order into a list the same length as args.
    for (std::size_t i = 0; i < args.size(); ++i) host.toNPVariant(&arguments[i], args[i]);
    OwnedNPVariant result(host);
    // An empty name calls the object itself.
    const bool called =
        name.empty() ? host.npnInvokeDefault(npObject, arguments.data(), arguments.count(), &result.value)
                     : host.npnInvoke(npObject, identifier(host, name), arguments.data(), arguments.count(),
                                      &result.value);
    if (!called) throw script_error(name);
    return host.fromNPVariant(result.value);
}

variant NPObjectAPI::browserConstruct(NpapiBrowserHost& host, const VariantList& args) {
    // Construction errors carry the fixed name "constructor".
    if (!npObject) throw script_error("constructor");
    OwnedNPVariantList arguments(host, args.size());
    for (std::size_t i = 0; i < args.size(); ++i) host.toNPVariant(&arguments[i], args[i]);
    OwnedNPVariant result(host);
    if (!host.npnConstruct(npObject, arguments.data(), arguments.count(), &result.value))
        throw script_error("constructor");
    return host.fromNPVariant(result.value);
}

// ---- event delivery ----------------------------------------------------------------------

void NPObjectAPI::callBatch(const std::string& name, const VariantList& args, const std::vector<JSObjectPtr>& functions,
                            const std::vector<JSObjectPtr>& objects) {
    const HostPtr host = browserHost.lock();
    // A dead host is an error here, not a silent default.
    if (!host) throw script_error("Error calling handlers");
    if (!host->callerOnMainThread()) {
        const SelfPtr me = self();
        // Off the main thread the batch is queued with me kept alive, and callBatch returns at
        // once. Handler errors then arise on the main thread, not for this caller.
        host->runLaterOnMainThread(me, [me, name, args, functions, objects]() {
            me->callBatch(name, args, functions, objects);
        });
        return;
    }
    callBatchHere(*host, name, args, functions, objects);
}

namespace {

// Gives the live scriptable object behind a page object that wraps one of the plug-in's own
// objects. Anything else gives empty, including an own object whose scriptable object has expired
// (its bad_cast is caught). Such a handler then goes through the browser instead.
JSAPIPtr livePluginObjectBehind(const JSObjectPtr& handler) {
    const NPObjectAPI* page = dynamic_cast<const NPObjectAPI*>(handler.get());
    if (!page) return JSAPIPtr();
    try {
        return const_cast<NPObjectAPI*>(page)->innerApi();
    } catch (const std::bad_cast&) {
        return JSAPIPtr();
    }
}

}  // namespace

void NPObjectAPI::callBatchHere(NpapiBrowserHost& host, const std::string& name, const VariantList& args,
                                const std::vector<JSObjectPtr>& functions, const std::vector<JSObjectPtr>& objects) {
    // Every handler that is not the plug-in's own runs through this helper, which must be a page
    // object over a real NPObject.
    const JSObjectPtr helper = host.callHelperFunction();
    const NPObjectAPI* helperObject = dynamic_cast<const NPObjectAPI*>(helper.get());
    if (!helperObject || !helperObject->getNPObject())
        throw script_error("Error calling handlers (delegate disappeared)");

    // The helper's arguments: (delay, handler, args[, event name]).
    OwnedNPVariantList helperArgs(host, 4);
    helperArgs[0].type = NPVariantType_Int32;
    helperArgs[0].value.intValue = 0;
    host.toNPVariant(&helperArgs[2], variant(args));
    host.toNPVariant(&helperArgs[3], variant(name));

    const auto deliver = [&](const JSObjectPtr& handler, const std::string& member, uint32_t helperArgCount) {
        // Handlers that are the plug-in's own objects are called directly: functions with the
        // member "", objects with the event name.
        if (const JSAPIPtr own = livePluginObjectBehind(handler)) {
            own->callMethod(member, args);
            return;
        }
        // The slot holds a reference of its own, released after the call.
        host.toNPVariant(&helperArgs[1], variant(handler));
        OwnedNPVariant ignored(host);
        host.npnInvokeDefault(helperObject->getNPObject(), helperArgs.data(), helperArgCount, &ignored.value);
        // Slot 1 is released before the next handler overwrites it.
        releaseNPVariant(host, helperArgs[1]);
    };
    for (const JSObjectPtr& function : functions) deliver(function, std::string(), 3);
    for (const JSObjectPtr& object : objects) deliver(object, name, 4);
}

}  // namespace Npapi
}  // namespace FB
