/*
 * Default bodies for JSAPI's optional operations and for the wide-name forwarders, so objects
 * without zones, events or method objects work without overriding anything.
 */
#include "ScriptingCore/JSAPI.h"

#include "ScriptingCore/ScriptError.h"
#include "ScriptingCore/Utf8Tools.h"

namespace FB {

JSAPI::JSAPI() = default;
JSAPI::~JSAPI() = default;

void JSAPI::onHostShutdown() {}

// Zone changes are ignored, so unbalanced enter and leave calls have no effect.
void JSAPI::enterZone(const int&) {}
void JSAPI::leaveZone() {}
void JSAPI::setBaseZone(const int&) {}
int JSAPI::baseZone() { return 0; }
int JSAPI::currentZone() { return 0; }

void JSAPI::addEventListener(const std::string&, const JSObjectPtr&) {
    throw script_error("Not implemented");
}
void JSAPI::addEventListener(const std::wstring& name, const JSObjectPtr& listener) {
    // Forwarding through the virtual narrow form lets an override that does take listeners serve
    // wide names as well.
    addEventListener(utf8FromWide(name), listener);
}
void JSAPI::removeEventListener(const std::string&, const JSObjectPtr&) {
    throw script_error("Not implemented");
}
void JSAPI::removeEventListener(const std::wstring& name, const JSObjectPtr& listener) {
    removeEventListener(utf8FromWide(name), listener);
}
void JSAPI::attachEventObject(const JSObjectPtr&) { throw script_error("Not implemented"); }
void JSAPI::detachEventObject(const JSObjectPtr&) { throw script_error("Not implemented"); }

void JSAPI::listMemberNames(std::vector<std::wstring>& names) {
    // Cleared first, so a throwing narrow call leaves names empty rather than holding old entries;
    // the UTF-8 names are then converted in the same order.
    names.clear();
    std::vector<std::string> utf8Names;
    listMemberNames(utf8Names);
    names.reserve(utf8Names.size());
    for (const std::string& name : utf8Names) names.push_back(wideFromUtf8(name));
}
// The pointer forms forward to the reference forms; names must not be null.
void JSAPI::listMemberNames(std::vector<std::wstring>* names) { listMemberNames(*names); }
void JSAPI::listMemberNames(std::vector<std::string>* names) { listMemberNames(*names); }

bool JSAPI::methodExists(const std::wstring& name) { return methodExists(utf8FromWide(name)); }
bool JSAPI::methodObjectExists(const std::wstring& name) {
    return methodObjectExists(utf8FromWide(name));
}
// Reports no method objects, consistent with the empty pointer that methodObject returns below.
bool JSAPI::methodObjectExists(const std::string&) { return false; }
bool JSAPI::propertyExists(const std::wstring& name) { return propertyExists(utf8FromWide(name)); }

JSAPIPtr JSAPI::methodObject(const std::wstring& name) { return methodObject(utf8FromWide(name)); }
JSAPIPtr JSAPI::methodObject(const std::string&) { return JSAPIPtr(); }

variant JSAPI::readProperty(const std::wstring& name) { return readProperty(utf8FromWide(name)); }
void JSAPI::writeProperty(const std::wstring& name, const variant& value) {
    writeProperty(utf8FromWide(name), value);
}
void JSAPI::deleteProperty(const std::wstring& name) { deleteProperty(utf8FromWide(name)); }

variant JSAPI::callMethod(const std::wstring& name, const VariantList& args) {
    return callMethod(utf8FromWide(name), args);
}

}  // namespace FB
