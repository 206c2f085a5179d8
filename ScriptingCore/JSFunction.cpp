/*
 * Binds a script function object to one method of a weakly held owner. callMethod sends the empty
 * name, "call" and "apply" to runBoundMethod, which locks the owner, enters this object's zone
 * with ZoneGuard and calls the owner's method by name. Other names fall through to JSAPIAuto.
 */
#include "ScriptingCore/JSFunction.h"

#include "ScriptingCore/Utf8Tools.h"
#include "ScriptingCore/ZoneGuard.h"

namespace FB {

JSFunction::JSFunction(const JSAPIWeakPtr& owner, const std::string& methodName, int zone)
    : JSAPIAuto(zone, methodName + "()"), owner(owner), methodName(methodName) {
    methodObjects = false;
    reservedNames.clear();
}

JSFunction::JSFunction(const JSAPIWeakPtr& owner, const std::wstring& methodName, int zone)
    : JSFunction(owner, utf8FromWide(methodName), zone) {}

JSFunction::~JSFunction() = default;

bool JSFunction::methodExists(const std::string& name) {
    return name.empty() || name == "call" || name == "apply" || JSAPIAuto::methodExists(name);
}

bool JSFunction::methodObjectExists(const std::string&) { return false; }

bool JSFunction::propertyExists(const std::string& name) {
    // These two names are reported only as methods, so a property lookup cannot shadow them.
    if (name == "call" || name == "apply") return false;
    return JSAPIAuto::propertyExists(name);
}

variant JSFunction::callMethod(const std::string& name, const VariantList& args) {
    if (name.empty()) return runBoundMethod(args);
    if (name == "call") return call(args);
    if (name == "apply") return apply(args);
    return JSAPIAuto::callMethod(name, args);
}

variant JSFunction::runBoundMethod(const VariantList& args) {
    const JSAPIPtr target = owner.lock();
    if (!target) throw script_error("Invalid JSAPI object");
    ZoneGuard guard(target, currentZone());
    return target->callMethod(methodName, args);
}

variant JSFunction::call(const VariantList& args) {
    if (args.empty()) return runBoundMethod(args);
    // Drops args[0], the script's this value, so f.call(o, 1, 2) runs the method with [1, 2].
    return runBoundMethod(VariantList(args.begin() + 1, args.end()));
}

variant JSFunction::apply(const VariantList& args) {
    // With fewer than two arguments the method runs with none; a second argument that is not a
    // list throws bad_variant_cast.
    if (args.size() < 2) return runBoundMethod(VariantList());
    return runBoundMethod(args[1].convertTo<VariantList>());
}

}  // namespace FB
