#pragma once
// FB::JSAPIAuto: the scriptable object whose members are registered at run
// time: methods (FB::MethodCall over an argument list), properties (a getter
// and a setter) and attributes (stored values, optionally read-only). Each
// name remembers the security zone that was current when it was registered,
// and is visible only to callers whose current zone is at least that.
//
// Built-in members, in zone 0 whatever the object's own zone: the methods
// "toString", "getAttribute", "setAttribute" and the read-only properties
// "value" (the description) and "valid". Reserved names ("width", "style",
// "constructor", ...) are never reported as open attributes.
//
// With the class defaults, a name that is no member reads as undefined and a
// script write to it creates an attribute (open attributes), and every
// registered method also reads as a method object (an FB::JSFunction, one per
// name and zone, kept until this object goes).
//
// Ownership: always owned by a boost::shared_ptr (methodObject hands out a
// function object that refers back to it weakly).
//
// Threads: any thread. zoneMutex guards every table and is held only while
// one is read or changed: a method, getter or setter runs without it, as does
// the making of a method object. Member code may therefore call other objects
// and raise events that reach them (proxies), while those call back into this
// object from their own threads; several threads may run member code of one
// object at once, so member code guards its own state.
//
// Raises: FB::invalid_member for a missing or hidden member (where attributes
// are not open), FB::object_invalidated "This object is no longer valid"
// after markInvalid, FB::invalid_arguments "Could not convert from <type> to
// <type>" for a bad_variant_cast out of a method or setter, FB::script_error
// "Cannot set read-only property <name>" / "Cannot remove read-only property
// <name>" for read-only attributes. Argument errors of the method wrappers and
// everything else a method, getter or setter raises pass through unchanged.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/function.hpp>

#include "ScriptingCore/JSAPIImpl.h"
#include "ScriptingCore/MethodWrappers.h"

namespace FB {

// A script property: its getter and its setter.
struct PropertyAccessors {
    boost::function<variant()> get;
    boost::function<void(const variant&)> set;
};

class JSAPIAuto : public JSAPIImpl {
public:
    struct Attribute {
        variant value;
        bool readOnly;
    };

    // Copied into each new object's flags; nothing in the plug-in changes them.
    static bool defaultOpenAttributes;          // true
    static bool defaultScriptDeletesProperties;  // false
    static bool defaultMethodObjects;            // true

    explicit JSAPIAuto(const std::string& description);
    JSAPIAuto(const int& zone, const std::string& description);
    ~JSAPIAuto() override;

    // Member names visible in the current zone, sorted; no validity check.
    void listMemberNames(std::vector<std::string>& names) override;
    using JSAPI::listMemberNames;
    std::size_t memberCount() override;

    using JSAPI::methodExists;
    using JSAPI::methodObjectExists;
    using JSAPI::propertyExists;
    using JSAPI::methodObject;
    using JSAPI::readProperty;
    using JSAPI::writeProperty;
    using JSAPI::deleteProperty;
    using JSAPI::callMethod;
    bool methodExists(const std::string& name) override;
    bool methodObjectExists(const std::string& name) override;
    bool propertyExists(const std::string& name) override;
    bool indexExists(int index) override;
    JSAPIPtr methodObject(const std::string& name) override;
    variant readProperty(const std::string& name) override;
    void writeProperty(const std::string& name, const variant& value) override;
    // An index is the attribute named by its decimal text ("-3" for -3).
    variant readIndex(int index) override;
    void writeIndex(int index, const variant& value) override;
    void deleteProperty(const std::string& name) override;
    void deleteIndex(int index) override;
    variant callMethod(const std::string& name, const VariantList& args) override;
    // Always refused, for the name "constructor".
    variant constructObject(const VariantList& args) override;

    // The attribute named like the event also receives it, when it holds a
    // page function. For event objects this holds also for an invalid object.
    void dispatchEvent(const std::string& name, const VariantList& args) override;
    using JSAPIImpl::raiseEventObject;
    void raiseEventObject(const std::string& name, const VariantMap& members,
                          const VariantList& args) override;

    // Registration; each entry gets the zone current at the time of the call.
    // Writing or dropping an attribute never moves or drops the zone of a
    // name that a method or property also holds.
    virtual void defineAttribute(const std::string& name, const variant& value, bool readOnly);
    virtual void reserveName(const std::string& name);
    virtual void undefineMethod(const std::wstring& name);
    virtual void undefineMethod(const std::string& name);
    virtual void defineMethod(const std::wstring& name, const MethodCall& call);
    virtual void defineMethod(const std::string& name, const MethodCall& call);
    virtual void defineProperty(const std::wstring& name, const PropertyAccessors& accessors);
    virtual void defineProperty(const std::string& name, const PropertyAccessors& accessors);
    virtual void undefineProperty(const std::wstring& name);
    virtual void undefineProperty(const std::string& name);

    virtual std::string toString();
    virtual bool valid();
    // Undefined when there is no such attribute; consults neither zone nor
    // validity.
    virtual variant getAttribute(const std::string& name);
    virtual void setAttribute(const std::string& name, const variant& value);
    virtual void undefineAttribute(const std::string& name);

protected:
    std::map<std::pair<std::string, int>, JSAPIPtr> methodObjectCache;
    std::map<std::string, MethodCall> methods;
    std::map<std::string, PropertyAccessors> properties;
    // One entry per method, property and attribute name: a name is a member
    // exactly when it has one.
    std::map<std::string, int> memberZones;
    std::string description;
    std::map<std::string, Attribute> attributes;
    std::set<std::string> reservedNames;
    bool openAttributes;
    bool scriptDeletesProperties;
    bool methodObjects;

    // The name is a member whose zone is at most the current one.
    bool isVisible(const std::string& name);

private:
    void installBuiltinMembers();
    // The helpers below run under zoneMutex. What they replace or remove is
    // handed back, for the caller to let go of after the lock.
    //
    // A write of an attribute by a script or setAttribute: refuses a
    // read-only attribute, and a missing one unless mayCreate.
    variant overwriteAttribute(const std::string& name, const variant& value, bool mayCreate);
    variant storeAttribute(const std::string& name, const variant& value, bool readOnly);
    variant takeAttribute(const std::string& name);
    PropertyAccessors takeProperty(const std::string& name);
    // Gives the name the current zone, unless a method or property holds it.
    void claimZoneForAttribute(const std::string& name);
    // Drops the name's zone once no method, property or attribute holds it.
    void releaseZone(const std::string& name);
    void requireValid();
    // The page function stored in the attribute named like an event, if any.
    JSObjectPtr eventHandler(const std::string& name);
};

}  // namespace FB
