/*
 * Implements a scriptable object whose members live in maps guarded by zoneMutex. The maps hold
 * methods, getter and setter pairs, attributes (values with a read-only flag), and memberZones,
 * the zone each name was registered in. A name is visible only while its zone is at most
 * currentZone(). Reads, writes and calls copy the accessor or method under the lock and run it
 * after releasing it. Replaced values and callables are held in locals so they are destroyed after
 * the lock. Open attributes let scripts read unknown names as undefined and create new ones.
 */
#include "ScriptingCore/JSAPIAuto.h"

#include <boost/make_shared.hpp>

#include "ScriptingCore/JSFunction.h"
#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/Utf8Tools.h"
#include "ScriptingCore/ZoneGuard.h"

namespace FB {

namespace {

// The mutex is recursive because locked members call others that lock again, such as
// propertyExists calling methodExists and methodExists calling isVisible.
typedef boost::recursive_mutex::scoped_lock Lock;

variant undefined() { return variant(variant_detail::empty()); }

// Index access goes through the attribute named by the index's decimal text.
std::string indexName(int index) { return std::to_string(index); }

void ignoreWrite(const variant&) {}

// A value of the wrong type out of a method or a setter reaches the page as
// an argument error naming both types.
template <typename Call>
auto convertingCastErrors(Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const bad_variant_cast& error) {
        throw invalid_arguments(std::string("Could not convert from ") + error.from + " to " + error.to);
    }
}

// Under open attributes, propertyExists does not answer true for these names; the constructor
// reserves each one.
const char* const reservedByDefault[] = {
    "offsetWidth", "offsetHeight", "width",     "height", "attributes", "nodeType",   "namespaceURI",
    "localName",   "wrappedJSObject", "prototype", "style",  "id",         "constructor",
};

}  // namespace

// Class-wide defaults are copied into each object's flags when it is constructed, so later changes
// reach only objects made afterwards.
bool JSAPIAuto::defaultOpenAttributes = true;
bool JSAPIAuto::defaultScriptDeletesProperties = false;
bool JSAPIAuto::defaultMethodObjects = true;

JSAPIAuto::JSAPIAuto(const std::string& description) : JSAPIAuto(0, description) {}

JSAPIAuto::JSAPIAuto(const int& zone, const std::string& description)
    : JSAPIImpl(zone),
      description(description),
      openAttributes(defaultOpenAttributes),
      scriptDeletesProperties(defaultScriptDeletesProperties),
      methodObjects(defaultMethodObjects) {
    installBuiltinMembers();
}

JSAPIAuto::~JSAPIAuto() = default;

void JSAPIAuto::installBuiltinMembers() {
    {
        // Built-in members are for every caller, whatever this object's zone.
        ZoneGuard guard(this, 0);
        // defineMethod and defineProperty record currentZone() as the member's zone, so these
        // members take the zone the guard sets.
        defineMethod("toString", make_method(this, &JSAPIAuto::toString));
        defineMethod("getAttribute", make_method(this, &JSAPIAuto::getAttribute));
        defineMethod("setAttribute", make_method(this, &JSAPIAuto::setAttribute));
        // Writes to value and valid reach ignoreWrite and are dropped; reads always reach the
        // getter because readProperty checks properties first.
        defineProperty("value", PropertyAccessors{boost::bind(&JSAPIAuto::toString, this), &ignoreWrite});
        defineProperty("valid", PropertyAccessors{boost::bind(&JSAPIAuto::valid, this), &ignoreWrite});
    }
    for (const char* name : reservedByDefault) reserveName(name);
}

void JSAPIAuto::requireValid() {
    if (!isValid) throw object_invalidated();
}

bool JSAPIAuto::isVisible(const std::string& name) {
    // A name with no zone entry is never visible. A member registered in zone 2 shows while
    // currentZone() is 2 or more and hides at 0 or 1.
    Lock lock(zoneMutex);
    const auto found = memberZones.find(name);
    return found != memberZones.end() && found->second <= currentZone();
}

// ---- member queries ----

void JSAPIAuto::listMemberNames(std::vector<std::string>& names) {
    Lock lock(zoneMutex);
    names.clear();
    const int zone = currentZone();
    // memberZones holds one entry per name, so a name that is both a method and an attribute is
    // listed once.
    for (const auto& member : memberZones) {
        if (member.second <= zone) names.push_back(member.first);
    }
}

std::size_t JSAPIAuto::memberCount() {
    std::vector<std::string> names;
    listMemberNames(names);
    return names.size();
}

bool JSAPIAuto::methodExists(const std::string& name) {
    // An invalidated object reports no members, instead of throwing object_invalidated as the
    // access operations do.
    if (!isValid) return false;
    Lock lock(zoneMutex);
    return methods.count(name) != 0 && isVisible(name);
}

bool JSAPIAuto::methodObjectExists(const std::string& name) {
    return methodObjects && methodExists(name);
}

bool JSAPIAuto::propertyExists(const std::string& name) {
    if (!isValid) return false;
    Lock lock(zoneMutex);
    // With open attributes, an unknown name answers true. A reserved name that is no method
    // answers true only when it is a property or attribute. A visible method answers true when
    // methodObjects is on.
    const bool isMethod = methodExists(name);
    if (openAttributes && !isMethod && reservedNames.count(name) == 0) return true;
    if (methodObjects && isMethod) return true;
    // Properties and attributes answer whatever their zone.
    return properties.count(name) != 0 || attributes.count(name) != 0;
}

bool JSAPIAuto::indexExists(int index) {
    if (!isValid) return false;
    Lock lock(zoneMutex);
    // Open attributes make every index exist; otherwise index 3 exists only as the attribute "3",
    // whatever its zone.
    return openAttributes || attributes.count(indexName(index)) != 0;
}

JSAPIPtr JSAPIAuto::methodObject(const std::string& name) {
    requireValid();
    std::pair<std::string, int> key(name, 0);
    {
        Lock lock(zoneMutex);
        // The cache is keyed by name and zone, so the same method asked for from zone 0 and from
        // zone 1 gives two distinct objects.
        if (!isVisible(name) || !methodExists(name)) throw invalid_member(name);
        key.second = currentZone();
        const auto cached = methodObjectCache.find(key);
        if (cached != methodObjectCache.end()) return cached->second;
    }
    // A method object is an object of its own: made outside the lock. When
    // another thread has cached one meanwhile, that one stays the only one.
    const JSAPIPtr made = boost::make_shared<JSFunction>(JSAPIWeakPtr(shared_from_this()), name, key.second);
    Lock lock(zoneMutex);
    return methodObjectCache.emplace(key, made).first->second;
}

// ---- member access ----

variant JSAPIAuto::readProperty(const std::string& name) {
    requireValid();
    PropertyAccessors accessors;
    // At most one flag is set under the lock; the getter or the method object creation then runs
    // after the lock is released.
    bool viaGetter = false;
    bool viaMethodObject = false;
    {
        Lock lock(zoneMutex);
        const auto property = properties.find(name);
        if (property != properties.end()) {
            // A hidden property is not looked up as an attribute; it ends the same way as an
            // unknown name.
            if (isVisible(name)) {
                accessors = property->second;
                viaGetter = true;
            }
        } else if (isVisible(name)) {
            // With method objects on, a visible method shadows an attribute of the same name.
            viaMethodObject = methodObjectExists(name);
            const auto attribute = attributes.find(name);
            if (!viaMethodObject && attribute != attributes.end()) return attribute->second.value;
        }
    }
    if (viaGetter) return accessors.get();
    if (viaMethodObject) return variant(methodObject(name));
    if (openAttributes) return undefined();
    throw invalid_member(name);
}

void JSAPIAuto::writeProperty(const std::string& name, const variant& value) {
    requireValid();
    variant replaced;  // let go after the lock
    PropertyAccessors accessors;
    {
        Lock lock(zoneMutex);
        const auto property = properties.find(name);
        if (property == properties.end()) {
            // Every name without a property, method names included, is written as an attribute;
            // closed attributes only allow replacing an existing one.
            replaced = overwriteAttribute(name, value, openAttributes);
            return;
        }
        if (!isVisible(name)) throw invalid_member(name);
        // A copy: the setter may drop the property while it runs.
        accessors = property->second;
    }
    // The setter runs unlocked, so other threads can use the object while a slow setter works.
    convertingCastErrors([&] { accessors.set(value); });
}

// mayCreate is openAttributes for script writes and true for setAttribute, so setAttribute can add
// names that scripts cannot.
variant JSAPIAuto::overwriteAttribute(const std::string& name, const variant& value, bool mayCreate) {
    const auto attribute = attributes.find(name);
    if (attribute == attributes.end()) {
        if (!mayCreate) throw invalid_member(name);
    } else if (attribute->second.readOnly) {
        // Neither a script nor setAttribute replaces a read-only attribute.
        throw script_error("Cannot set read-only property " + name);
    }
    return storeAttribute(name, value, false);
}

variant JSAPIAuto::storeAttribute(const std::string& name, const variant& value, bool readOnly) {
    // operator[] creates the slot for a new name; the old value is moved out for the caller to
    // destroy after unlocking.
    Attribute& slot = attributes[name];
    variant replaced = std::move(slot.value);
    slot = Attribute{value, readOnly};
    claimZoneForAttribute(name);
    return replaced;
}

variant JSAPIAuto::readIndex(int index) {
    requireValid();
    Lock lock(zoneMutex);
    const std::string name = indexName(index);
    const auto attribute = attributes.find(name);
    if (attribute != attributes.end() && isVisible(name)) return attribute->second.value;
    if (openAttributes) return undefined();
    throw invalid_member(name);
}

void JSAPIAuto::writeIndex(int index, const variant& value) {
    requireValid();
    variant replaced;  // let go after the lock
    Lock lock(zoneMutex);
    replaced = overwriteAttribute(indexName(index), value, openAttributes);
}

void JSAPIAuto::deleteProperty(const std::string& name) {
    requireValid();
    // Let go after the lock.
    PropertyAccessors droppedProperty;
    variant droppedValue;
    Lock lock(zoneMutex);
    if (!isVisible(name)) throw invalid_member(name);
    // Properties are removed only when scriptDeletesProperties is set; otherwise the attribute
    // check below still runs for the name.
    if (scriptDeletesProperties && properties.count(name) != 0) {
        droppedProperty = takeProperty(name);
        return;
    }
    const auto attribute = attributes.find(name);
    // A missing or read-only attribute, or closed attributes, leave everything in place without an
    // error; methods are never removed here.
    if (openAttributes && attribute != attributes.end() && !attribute->second.readOnly) {
        droppedValue = takeAttribute(name);
    }
}

void JSAPIAuto::deleteIndex(int index) {
    requireValid();
    variant dropped;  // let go after the lock
    Lock lock(zoneMutex);
    const std::string name = indexName(index);
    const auto attribute = attributes.find(name);
    // Unlike deleteProperty, a refused index delete raises invalid_member, and no zone is checked.
    if (!openAttributes || attribute == attributes.end() || attribute->second.readOnly) {
        throw invalid_member(name);
    }
    dropped = takeAttribute(name);
}

variant JSAPIAuto::callMethod(const std::string& name, const VariantList& args) {
    requireValid();
    MethodCall call;
    {
        Lock lock(zoneMutex);
        const auto method = methods.find(name);
        if (method == methods.end() || !isVisible(name)) throw invalid_member(name);
        // A copy: the method may drop itself while it runs.
        call = method->second;
    }
    // The method runs unlocked, and its argument conversion failures reach the page as
    // invalid_arguments.
    return convertingCastErrors([&] { return call(args); });
}

variant JSAPIAuto::constructObject(const VariantList&) {
    requireValid();
    throw invalid_member("constructor");
}

// ---- events ----

JSObjectPtr JSAPIAuto::eventHandler(const std::string& name) {
    // An attribute named after the event serves as its handler when it holds a page object; any
    // other value gives no handler.
    const variant value = getAttribute(name);
    const JSObjectPtr* handler = variant_detail::heldAs<JSObjectPtr>(value);
    return handler ? *handler : JSObjectPtr();
}

void JSAPIAuto::dispatchEvent(const std::string& name, const VariantList& args) {
    // The base class dispatch runs first; the attribute handler is then called as a function
    // through the empty method name.
    JSAPIImpl::dispatchEvent(name, args);
    if (const JSObjectPtr handler = eventHandler(name)) deliverCall(handler, "", args);
}

void JSAPIAuto::raiseEventObject(const std::string& name, const VariantMap& members, const VariantList& args) {
    if (raisingOnThisThread()) return;
    JSAPIImpl::raiseEventObject(name, members, args);
    if (const JSObjectPtr handler = eventHandler(name)) {
        deliverCall(handler, "", VariantList{variant(buildEventObject(shared_from_this(), name, members, args))});
    }
}

// ---- registration ----
//
// A callable or value that a registration replaces or drops is let go after
// the lock: it may hold the last reference to another object.

void JSAPIAuto::defineMethod(const std::string& name, const MethodCall& call) {
    MethodCall replaced;
    Lock lock(zoneMutex);
    MethodCall& slot = methods[name];
    replaced.swap(slot);
    slot = call;
    memberZones[name] = currentZone();
}

void JSAPIAuto::defineMethod(const std::wstring& name, const MethodCall& call) {
    defineMethod(utf8FromWide(name), call);
}

void JSAPIAuto::defineProperty(const std::string& name, const PropertyAccessors& accessors) {
    PropertyAccessors replaced;
    Lock lock(zoneMutex);
    PropertyAccessors& slot = properties[name];
    std::swap(replaced, slot);
    slot = accessors;
    memberZones[name] = currentZone();
}

void JSAPIAuto::defineProperty(const std::wstring& name, const PropertyAccessors& accessors) {
    defineProperty(utf8FromWide(name), accessors);
}

void JSAPIAuto::defineAttribute(const std::string& name, const variant& value, bool readOnly) {
    variant replaced;
    Lock lock(zoneMutex);
    // Unlike setAttribute, this replaces read-only attributes too, and it is the only path here
    // that sets the read-only flag.
    replaced = storeAttribute(name, value, readOnly);
}

void JSAPIAuto::claimZoneForAttribute(const std::string& name) {
    // A method or property keeps the zone it was registered with: an
    // attribute written over its name must not expose it to lower zones.
    if (methods.count(name) != 0 || properties.count(name) != 0) return;
    memberZones[name] = currentZone();
}

void JSAPIAuto::releaseZone(const std::string& name) {
    // A name keeps its zone while any member kind still uses it, so undefining a method leaves an
    // attribute of that name in the method's zone.
    if (methods.count(name) != 0 || properties.count(name) != 0 || attributes.count(name) != 0) return;
    memberZones.erase(name);
}

void JSAPIAuto::undefineMethod(const std::string& name) {
    MethodCall dropped;
    Lock lock(zoneMutex);
    const auto method = methods.find(name);
    if (method == methods.end()) return;
    dropped.swap(method->second);
    methods.erase(method);
    releaseZone(name);
}

void JSAPIAuto::undefineMethod(const std::wstring& name) { undefineMethod(utf8FromWide(name)); }

PropertyAccessors JSAPIAuto::takeProperty(const std::string& name) {
    PropertyAccessors taken;
    const auto property = properties.find(name);
    if (property == properties.end()) return taken;
    std::swap(taken, property->second);
    properties.erase(property);
    releaseZone(name);
    return taken;
}

void JSAPIAuto::undefineProperty(const std::string& name) {
    PropertyAccessors dropped;
    Lock lock(zoneMutex);
    dropped = takeProperty(name);
}

void JSAPIAuto::undefineProperty(const std::wstring& name) { undefineProperty(utf8FromWide(name)); }

void JSAPIAuto::reserveName(const std::string& name) {
    Lock lock(zoneMutex);
    // Reservation only narrows propertyExists; a reserved name can still be read, written and
    // defined.
    reservedNames.insert(name);
}

// ---- attributes and the built-in members ----

std::string JSAPIAuto::toString() {
    Lock lock(zoneMutex);
    return description;
}

// Script reads and calls reach this only after requireValid has passed, so true is the only answer
// it can give them.
bool JSAPIAuto::valid() { return true; }

variant JSAPIAuto::getAttribute(const std::string& name) {
    Lock lock(zoneMutex);
    const auto attribute = attributes.find(name);
    return attribute == attributes.end() ? undefined() : attribute->second.value;
}

void JSAPIAuto::setAttribute(const std::string& name, const variant& value) {
    variant replaced;  // let go after the lock
    Lock lock(zoneMutex);
    replaced = overwriteAttribute(name, value, true);
}

void JSAPIAuto::undefineAttribute(const std::string& name) {
    variant dropped;  // let go after the lock
    Lock lock(zoneMutex);
    const auto attribute = attributes.find(name);
    if (attribute == attributes.end()) return;
    // Unlike deleteProperty, a read-only attribute is an error here; an unknown name is ignored.
    if (attribute->second.readOnly) throw script_error("Cannot remove read-only property " + name);
    dropped = takeAttribute(name);
}

variant JSAPIAuto::takeAttribute(const std::string& name) {
    const auto attribute = attributes.find(name);
    if (attribute == attributes.end()) return variant();
    variant taken = std::move(attribute->second.value);
    attributes.erase(attribute);
    releaseZone(name);
    return taken;
}

}  // namespace FB
