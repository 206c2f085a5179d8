#pragma once
// FB::JSAPI: the interface of every object that a page script and the
// plug-in exchange, the plug-in's own scriptable objects and the page's
// objects alike. Member queries, reads and writes, calls, security zones,
// event registration and invalidation all go through it.
//
// Every operation that takes a member or event name has a std::string (UTF-8)
// form and a std::wstring form. The wide form converts the name to UTF-8 and
// calls the narrow one; subclasses override only the narrow form. (An override
// hides the wide twin in the subclass's own scope: add
// `using FB::JSAPI::methodExists;` and the like where callers use the
// subclass type with wide names.)
//
// Scriptable objects are always owned by a boost::shared_ptr: operations that
// hand out a pointer to themselves raise boost::bad_weak_ptr otherwise.
#include <cstddef>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>

#include "ScriptingCore/APITypes.h"
#include "ScriptingCore/Variant.h"

namespace FB {

class JSAPI : public boost::enable_shared_from_this<JSAPI>, private boost::noncopyable {
public:
    JSAPI();
    virtual ~JSAPI();

    virtual void markInvalid() = 0;
    virtual void onHostShutdown();

    // Security zones. Objects without zones of their own (page objects) are
    // always in zone 0 and ignore zone changes.
    virtual void enterZone(const int& zone);
    virtual void leaveZone();
    virtual void setBaseZone(const int& zone);
    virtual int baseZone();
    virtual int currentZone();

    // Event registration: refused with script_error "Not implemented" by
    // objects that take no listeners.
    virtual void addEventListener(const std::string& name, const JSObjectPtr& listener);
    virtual void addEventListener(const std::wstring& name, const JSObjectPtr& listener);
    virtual void removeEventListener(const std::string& name, const JSObjectPtr& listener);
    virtual void removeEventListener(const std::wstring& name, const JSObjectPtr& listener);
    virtual void attachEventObject(const JSObjectPtr& object);
    virtual void detachEventObject(const JSObjectPtr& object);

    // Replaces the contents of names with the member names.
    virtual void listMemberNames(std::vector<std::wstring>& names);
    virtual void listMemberNames(std::vector<std::wstring>* names);
    virtual void listMemberNames(std::vector<std::string>& names) = 0;
    virtual void listMemberNames(std::vector<std::string>* names);
    virtual std::size_t memberCount() = 0;

    virtual bool methodExists(const std::wstring& name);
    virtual bool methodExists(const std::string& name) = 0;
    virtual bool methodObjectExists(const std::wstring& name);
    virtual bool methodObjectExists(const std::string& name);
    virtual bool propertyExists(const std::wstring& name);
    virtual bool propertyExists(const std::string& name) = 0;
    virtual bool indexExists(int index) = 0;

    // A callable object for the method; empty where methods are no objects.
    virtual JSAPIPtr methodObject(const std::wstring& name);
    virtual JSAPIPtr methodObject(const std::string& name);

    virtual variant readProperty(const std::wstring& name);
    virtual variant readProperty(const std::string& name) = 0;
    virtual void writeProperty(const std::wstring& name, const variant& value);
    virtual void writeProperty(const std::string& name, const variant& value) = 0;
    virtual variant readIndex(int index) = 0;
    virtual void writeIndex(int index, const variant& value) = 0;
    virtual void deleteProperty(const std::wstring& name);
    virtual void deleteProperty(const std::string& name) = 0;
    virtual void deleteIndex(int index) = 0;

    // The empty name calls the object itself (a page function, a method
    // object).
    virtual variant callMethod(const std::wstring& name, const VariantList& args);
    virtual variant callMethod(const std::string& name, const VariantList& args) = 0;
    virtual variant constructObject(const VariantList& args) = 0;
};

}  // namespace FB
