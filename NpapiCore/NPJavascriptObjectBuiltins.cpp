/*
 * Implements the built-in listener and getLastException function objects. Both listener calls
 * share eventTarget. It locks the owning NPObject's self reference and requires a usable owner
 * with a live scriptable object and host. It then turns the first two arguments into an
 * "on"-prefixed event name and a handler before they are added or removed.
 */
#include "NpapiCore/NPJavascriptObjectBuiltins.h"

#include "NpapiCore/NpapiBrowserHost.h"
#include "ScriptingCore/ScriptError.h"

#include <typeinfo>

namespace FB {
namespace Npapi {

NPJavascriptObject::NPO_addEventListener::NPO_addEventListener(const NPJavascriptObjectLink& owner)
    : NPO_addEventListener(owner, "attachEvent") {}

NPJavascriptObject::NPO_addEventListener::NPO_addEventListener(const NPJavascriptObjectLink& owner,
                                                               const std::string& name)
    : JSFunction(JSAPIWeakPtr(), name, 0), ownerLink(owner) {}

JSAPIPtr NPJavascriptObject::NPO_addEventListener::eventTarget(const VariantList& args, std::string& eventName,
                                                               JSObjectPtr& handler) const {
    const boost::shared_ptr<SelfReference> link = ownerLink.lock();
    if (!link) throw std::bad_cast();  // the browser has let the object go
    const NPJavascriptObject* owner = link->object();
    const JSAPIPtr api = owner->isUsable() ? owner->weakApi.lock() : JSAPIPtr();
    // Two or three arguments are accepted, and a third is never read. Every other refusal raises
    // the same invalid_arguments.
    if (!api || !owner->liveHost() || args.size() < 2 || args.size() > 3) throw invalid_arguments("Invalid Arguments");
    // For example, ("click", fn) gives "onclick"; the conversions may raise their own errors.
    eventName = "on" + args[0].convertTo<std::string>();
    handler = args[1].convertTo<JSObjectPtr>();
    return api;
}

variant NPJavascriptObject::NPO_addEventListener::runBoundMethod(const VariantList& args) {
    std::string eventName;
    JSObjectPtr handler;
    eventTarget(args, eventName, handler)->addEventListener(eventName, handler);
    return variant();
}

// Differs from addEventListener only in its name and in calling removeEventListener.
NPJavascriptObject::NPO_removeEventListener::NPO_removeEventListener(const NPJavascriptObjectLink& owner)
    : NPO_addEventListener(owner, "detachEvent") {}

variant NPJavascriptObject::NPO_removeEventListener::runBoundMethod(const VariantList& args) {
    std::string eventName;
    JSObjectPtr handler;
    eventTarget(args, eventName, handler)->removeEventListener(eventName, handler);
    return variant();
}

NPJavascriptObject::NPO_getLastException::NPO_getLastException()
    : JSFunction(JSAPIWeakPtr(), "getLastException", 0) {}

variant NPJavascriptObject::NPO_getLastException::runBoundMethod(const VariantList&) { return lastScriptError; }

}  // namespace Npapi
}  // namespace FB
