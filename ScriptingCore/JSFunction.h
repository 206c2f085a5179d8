#pragma once
// FB::JSFunction: a callable scriptable object bound to one method name of an
// owner object. Calling it (the empty method name), or its "call" or "apply"
// method, calls that method on the owner in the function object's own zone
// (the zone it was made in). FB::JSAPIAuto::methodObject makes one per method
// name and zone; they are what a page gets when it reads a registered method
// as a property.
//
// Ownership: owned by a boost::shared_ptr (the owner's method-object cache,
// page wrappers); holds its owner weakly and never keeps it alive. It hands
// out no method objects of its own and reserves no names.
//
// Threads: any thread. The owner's zone is entered for the calling thread
// only, and no lock of the owner or of the function object is held while
// the bound method runs.
//
// Raises: FB::script_error "Invalid JSAPI object" once the owner is gone;
// everything the owner's callMethod raises passes through unchanged; "apply"
// with a second argument that is no list raises FB::bad_variant_cast.
#include <string>

#include "ScriptingCore/JSAPIAuto.h"

namespace FB {

class JSFunction : public JSAPIAuto {
public:
    JSFunction(const JSAPIWeakPtr& owner, const std::string& methodName, int zone);
    JSFunction(const JSAPIWeakPtr& owner, const std::wstring& methodName, int zone);
    ~JSFunction() override;

    using JSAPIAuto::methodExists;
    using JSAPIAuto::methodObjectExists;
    using JSAPIAuto::propertyExists;
    using JSAPIAuto::callMethod;
    // The empty name, "call" and "apply" are methods besides the built-in ones.
    bool methodExists(const std::string& name) override;
    bool methodObjectExists(const std::string& name) override;
    bool propertyExists(const std::string& name) override;
    variant callMethod(const std::string& name, const VariantList& args) override;

    // Calls the bound method on the owner with args.
    virtual variant runBoundMethod(const VariantList& args);
    // args[0] is the script's this value; the rest are the arguments.
    virtual variant call(const VariantList& args);
    // args[1], read as a list, holds the arguments; the rest is ignored.
    virtual variant apply(const VariantList& args);

protected:
    JSAPIWeakPtr owner;
    std::string methodName;
};

}  // namespace FB
