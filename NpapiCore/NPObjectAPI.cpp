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
        wrapsOwnApi = true;
        ownApi = own;
    }
    if (npObject) host->npnRetainObject(npObject);
}

NPObjectAPI::~NPObjectAPI() {
    try {
        if (const HostPtr host = browserHost.lock()) host->releaseLater(npObject);
    } catch (...) {
    }
}

boost::shared_ptr<NpapiBrowserHost> NPObjectAPI::lockHost() const {
    const HostPtr host = browserHost.lock();
    if (!host) throw std::bad_cast();
    return host;
}

NPObjectAPI::SelfPtr NPObjectAPI::self() { return boost::static_pointer_cast<NPObjectAPI>(shared_from_this()); }

template <typename Op>
auto NPObjectAPI::onMainThread(const HostPtr& host, Op op) -> decltype(op()) {
    if (host->callerOnMainThread()) return op();
    return host->runOnMainThread(op);
}

void NPObjectAPI::markInvalid() { ownApi.reset(); }

void* NPObjectAPI::contextKey() {
    const HostPtr host = browserHost.lock();
    return host ? const_cast<void*>(host->browserInstanceHandle()) : nullptr;
}

JSAPIPtr NPObjectAPI::innerApi() {
    if (!NPJavascriptObject::isOwnNPObject(npObject)) return JSAPIPtr();
    return NPJavascriptObject::fromNPObject(npObject)->lockApi();
}

// ---- member operations ---------------------------------------------------------------

void NPObjectAPI::listMemberNames(std::vector<std::string>& names) {
    const HostPtr host = browserHost.lock();
    if (!host) return;
    const SelfPtr me = self();
    const std::vector<std::string> found = onMainThread(host, [me, host]() {
        std::vector<std::string> listed;
        if (me->wrapsOwnApi) {
            if (const JSAPIPtr own = me->ownApi.lock()) own->listMemberNames(listed);
        } else {
            me->browserEnumerate(*host, &listed, nullptr);
        }
        return listed;
    });
    names.insert(names.end(), found.begin(), found.end());
}

std::size_t NPObjectAPI::memberCount() {
    const HostPtr host = browserHost.lock();
    if (!host) return 0;
    const SelfPtr me = self();
    return onMainThread(host, [me, host]() -> std::size_t {
        if (me->wrapsOwnApi) {
            const JSAPIPtr own = me->ownApi.lock();
            return own ? own->memberCount() : 0;
        }
        std::size_t count = 0;
        me->browserEnumerate(*host, nullptr, &count);
        return count;
    });
}

bool NPObjectAPI::methodExists(const std::string& name) {
    const HostPtr host = browserHost.lock();
    if (!host) return false;
    const SelfPtr me = self();
    return onMainThread(host, [me, host, name]() {
        if (me->wrapsOwnApi) {
            const JSAPIPtr own = me->ownApi.lock();
            return own && own->methodExists(name);
        }
        return me->npObject && host->npnHasMethod(me->npObject, me->identifier(*host, name));
    });
}

bool NPObjectAPI::propertyExists(const std::string& name) {
    const HostPtr host = browserHost.lock();
    if (!host) return false;
    const SelfPtr me = self();
    return onMainThread(host, [me, host, name]() {
        if (me->wrapsOwnApi) {
            const JSAPIPtr own = me->ownApi.lock();
            return own && own->propertyExists(name);
        }
        return me->npObject && host->npnHasProperty(me->npObject, me->identifier(*host, name));
    });
}

bool NPObjectAPI::indexExists(int index) {
    const HostPtr host = browserHost.lock();
    if (!host) return false;
    if (wrapsOwnApi) {
        const JSAPIPtr own = ownApi.lock();
        return own && own->indexExists(index);
    }
    const SelfPtr me = self();
    return onMainThread(host, [me, host, index]() {
        return me->npObject && host->npnHasProperty(me->npObject, host->npnGetIntIdentifier(index));
    });
}

variant NPObjectAPI::readProperty(const std::string& name) {
    const HostPtr host = browserHost.lock();
    if (!host) return variant(variant_detail::empty());
    const SelfPtr me = self();
    return onMainThread(host, [me, host, name]() {
        if (me->wrapsOwnApi) {
            const JSAPIPtr own = me->ownApi.lock();
            return own ? own->readProperty(name) : variant(false);
        }
        return me->browserRead(*host, name);
    });
}

void NPObjectAPI::writeProperty(const std::string& name, const variant& value) {
    const HostPtr host = browserHost.lock();
    if (!host) return;
    const SelfPtr me = self();
    onMainThread(host, [me, host, name, value]() {
        if (me->wrapsOwnApi) {
            if (const JSAPIPtr own = me->ownApi.lock()) own->writeProperty(name, value);
            return;
        }
        me->browserWrite(*host, name, value);
    });
}

void NPObjectAPI::deleteProperty(const std::string& name) {
    const HostPtr host = browserHost.lock();
    if (!host) return;
    const SelfPtr me = self();
    onMainThread(host, [me, host, name]() {
        if (me->wrapsOwnApi) {
            if (const JSAPIPtr own = me->ownApi.lock()) own->deleteProperty(name);
            return;
        }
        me->browserDelete(*host, name);
    });
}

variant NPObjectAPI::readIndex(int index) {
    if (browserHost.expired()) return variant(variant_detail::empty());
    if (const JSAPIPtr own = liveOwnApi()) return own->readIndex(index);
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
    const HostPtr host = browserHost.lock();
    if (!host) return variant(false);
    const SelfPtr me = self();
    return onMainThread(host, [me, host, name, args]() {
        if (me->wrapsOwnApi) {
            const JSAPIPtr own = me->ownApi.lock();
            return own ? own->callMethod(name, args) : variant(false);
        }
        return me->browserCall(*host, name, args);
    });
}

variant NPObjectAPI::constructObject(const VariantList& args) {
    const HostPtr host = browserHost.lock();
    if (!host) return variant(false);
    const SelfPtr me = self();
    return onMainThread(host, [me, host, args]() {
        if (me->wrapsOwnApi) {
            const JSAPIPtr own = me->ownApi.lock();
            return own ? own->constructObject(args) : variant(false);
        }
        return me->browserConstruct(*host, args);
    });
}

// ---- the browser calls ----------------------------------------------------------------

NPIdentifier NPObjectAPI::identifier(NpapiBrowserHost& host, const std::string& name) const {
    return host.npnGetStringIdentifier(name.c_str());
}

// A page object over no NPObject is one the browser refuses everything; the
// browser itself is never asked about a NULL object.

variant NPObjectAPI::browserRead(NpapiBrowserHost& host, const std::string& name) {
    OwnedNPVariant result(host);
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

bool NPObjectAPI::browserEnumerate(NpapiBrowserHost& host, std::vector<std::string>* names, std::size_t* count) {
    NPIdentifier* ids = nullptr;
    uint32_t listed = 0;
    // A refusal leaves the browser's answers unread: they may be anything.
    if (!npObject || !host.npnEnumerate(npObject, &ids, &listed)) return false;
    const auto freeIds = [&host](NPIdentifier* block) { host.npnMemFree(block); };
    const std::unique_ptr<NPIdentifier, decltype(freeIds)> owned(ids, freeIds);
    if (count) *count = listed;
    if (names && ids) {
        for (uint32_t i = 0; i < listed; ++i) names->push_back(host.identifierText(ids[i]));
    }
    return true;
}

variant NPObjectAPI::browserCall(NpapiBrowserHost& host, const std::string& name, const VariantList& args) {
    if (!npObject) throw script_error(name);
    OwnedNPVariantList arguments(host, args.size());
    for (std::size_t i = 0; i < args.size(); ++i) host.toNPVariant(&arguments[i], args[i]);
    OwnedNPVariant result(host);
    const bool called =
        name.empty() ? host.npnInvokeDefault(npObject, arguments.data(), arguments.count(), &result.value)
                     : host.npnInvoke(npObject, identifier(host, name), arguments.data(), arguments.count(),
                                      &result.value);
    if (!called) throw script_error(name);
    return host.fromNPVariant(result.value);
}

variant NPObjectAPI::browserConstruct(NpapiBrowserHost& host, const VariantList& args) {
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
    if (!host) throw script_error("Error calling handlers");
    if (!host->callerOnMainThread()) {
        const SelfPtr me = self();
        host->runLaterOnMainThread(me, [me, name, args, functions, objects]() {
            me->callBatch(name, args, functions, objects);
        });
        return;
    }
    callBatchHere(*host, name, args, functions, objects);
}

namespace {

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
        if (const JSAPIPtr own = livePluginObjectBehind(handler)) {
            own->callMethod(member, args);
            return;
        }
        // The slot holds a reference of its own, released after the call.
        host.toNPVariant(&helperArgs[1], variant(handler));
        OwnedNPVariant ignored(host);
        host.npnInvokeDefault(helperObject->getNPObject(), helperArgs.data(), helperArgCount, &ignored.value);
        releaseNPVariant(host, helperArgs[1]);
    };
    for (const JSObjectPtr& function : functions) deliver(function, std::string(), 3);
    for (const JSObjectPtr& object : objects) deliver(object, name, 4);
}

}  // namespace Npapi
}  // namespace FB
