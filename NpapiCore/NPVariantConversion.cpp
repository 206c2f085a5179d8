// Values between the page and the framework: toNPVariant through the table
// of converters, fromNPVariant by the NPVariant's type.
#include "NpapiCore/NPVariantConverters.h"

#include "NpapiCore/NPJavascriptObject.h"
#include "NpapiCore/NPObjectAPI.h"
#include "NpapiCore/NpapiBrowserHost.h"
#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/ScriptError.h"
#include "ScriptingCore/Variant.h"

#include <cstring>
#include <limits>
#include <string>

#include <boost/make_shared.hpp>

namespace FB {
namespace Npapi {

namespace {

typedef boost::shared_ptr<NpapiBrowserHost> HostPtr;

// The NPVariant takes whatever reference comes with object; a null object is written as Null
// rather than as an Object holding a null pointer.
void setObject(NPVariant* destination, NPObject* object) {
    if (!object) {
        destination->type = NPVariantType_Null;
        destination->value.objectValue = nullptr;
        return;
    }
    destination->type = NPVariantType_Object;
    destination->value.objectValue = object;
}

// Object with a page object's own NPObject, retained once for the receiver.
void setPageObject(const HostPtr& host, const NPObjectAPI& page, NPVariant* destination) {
    NPObject* object = page.getNPObject();
    // A page object without an NPObject becomes Null, and nothing is retained.
    setObject(destination, object ? host->npnRetainObject(object) : nullptr);
}

void fromBool(const HostPtr&, const variant& value, NPVariant* destination) {
    destination->type = NPVariantType_Bool;
    // Any held value that converts to bool is written as a Bool.
    destination->value.boolValue = value.convertTo<bool>();
}

void fromSmallInteger(const HostPtr&, const variant& value, NPVariant* destination) {
    destination->type = NPVariantType_Int32;
    // Only char, short, int and their unsigned forms up to unsigned short reach here, so the value
    // fits an Int32.
    destination->value.intValue = value.convertTo<int>();
}

void fromFloating(const HostPtr&, const variant& value, NPVariant* destination) {
    destination->type = NPVariantType_Double;
    destination->value.doubleValue = value.convertTo<double>();
}

// Texts, and the integers a page number could not hold exactly.
void fromText(const HostPtr& host, const variant& value, NPVariant* destination) {
    // The block comes from the browser's allocator, so the receiver can free it as a browser
    // string.
    const std::string text = value.convertTo<std::string>();
    // For "abc" the size is 4: three bytes and the zero that c_str supplies, which the memcpy
    // copies too.
    const uint32_t size = npStringBlockSize(text.size());
    char* block = static_cast<char*>(host->npnMemAlloc(size));
    // Raised before destination is touched, so a failed allocation leaves it as the caller started
    // it.
    if (!block) throw bad_variant_cast(value.heldType(), typeid(NPString));
    std::memcpy(block, text.c_str(), size);
    destination->type = NPVariantType_String;
    destination->value.stringValue.UTF8Characters = block;
    // The length excludes the terminating zero (3 for "abc").
    destination->value.stringValue.UTF8Length = size - 1;
}

void fromNull(const HostPtr&, const variant&, NPVariant* destination) {
    destination->type = NPVariantType_Null;
    destination->value.objectValue = nullptr;
}

void fromUndefined(const HostPtr&, const variant&, NPVariant* destination) {
    destination->type = NPVariantType_Void;
    destination->value.objectValue = nullptr;
}

void fromScriptable(const HostPtr& host, const JSAPIPtr& api, bool autoRelease, NPVariant* destination) {
    // An empty scriptable pointer becomes Null.
    if (!api) return setObject(destination, nullptr);
    // A page object goes back to the page as its own NPObject, not wrapped in a new scriptable
    // object.
    if (const NPObjectAPI* page = dynamic_cast<const NPObjectAPI*>(api.get()))
        return setPageObject(host, *page, destination);
    // The host's cache gives a retained existing wrapper or a new one; when none can be made the
    // result is Null.
    setObject(destination, host->npObjectForJSAPI(api, autoRelease));
}

void fromSharedApi(const HostPtr& host, const variant& value, NPVariant* destination) {
    // A shared pointer asks for an auto-releasing wrapper; a weak one is locked through convertTo
    // and does not.
    fromScriptable(host, value.heldValue<JSAPIPtr>(), true, destination);
}

void fromWeakApi(const HostPtr& host, const variant& value, NPVariant* destination) {
    fromScriptable(host, value.convertTo<JSAPIPtr>(), false, destination);
}

void fromPageObject(const HostPtr& host, const variant& value, NPVariant* destination) {
    const JSObjectPtr object = value.heldValue<JSObjectPtr>();
    // An empty page object pointer becomes Null.
    if (!object) return setObject(destination, nullptr);
    if (const NPObjectAPI* page = dynamic_cast<const NPObjectAPI*>(object.get()))
        return setPageObject(host, *page, destination);
    // Another kind of page object is shown to the page as a scriptable
    // object of its own, new each time.
    setObject(destination, NPJavascriptObject::createForJSAPI(host, JSAPIWeakPtr(object), true));
}

// A new page object or array from the page's window, filled by fill, handed
// over when it is one of the browser's.
template <typename Fill>
void fromContainer(const HostPtr& host, JSObjectPtr (DOM::Window::*make)(), Fill fill, NPVariant* destination) {
    // windowWrapper raises std::runtime_error when the host has no window.
    const JSObjectPtr container = ((*host->windowWrapper()).*make)();
    // Without a container the destination stays as the caller started it, normally Void.
    if (!container) return;
    // Filled before it is handed over, so the page sees it complete.
    fill(*container);
    // A container that is not one of the browser's own objects leaves destination untouched.
    if (const NPObjectAPI* page = dynamic_cast<const NPObjectAPI*>(container.get()))
        setPageObject(host, *page, destination);
}

void fromMap(const HostPtr& host, const variant& value, NPVariant* destination) {
    const VariantMap map = value.heldValue<VariantMap>();
    fromContainer(host, &DOM::Window::newObject,
                  [&](JSObject& object) {
                      // Each map entry becomes a property of the same name on the new object.
                      for (const auto& entry : map) object.writeProperty(entry.first, entry.second);
                  },
                  destination);
}

void fromList(const HostPtr& host, const variant& value, NPVariant* destination) {
    const VariantList list = value.heldValue<VariantList>();
    fromContainer(host, &DOM::Window::newArray,
                  [&](JSObject& array) {
                      // Elements are pushed in list order, so index 0 of the array is the list's
                      // first element.
                      for (const variant& element : list) array.callMethod("push", VariantList{element});
                  },
                  destination);
}

}  // namespace

uint32_t npStringBlockSize(std::size_t length) {
    // The block needs length + 1, so a length of the 32-bit maximum is refused rather than
    // wrapping the size to 0.
    if (length >= std::numeric_limits<uint32_t>::max()) throw bad_variant_cast(typeid(std::string), typeid(NPString));
    return static_cast<uint32_t>(length + 1);
}

const NPVariantConverterMap& converterTable() {
    // A function-local static is initialised once; the map is never changed afterwards.
    static const NPVariantConverterMap table = {
        {typeid(bool), &fromBool},
        {typeid(char), &fromSmallInteger},
        {typeid(unsigned char), &fromSmallInteger},
        {typeid(short), &fromSmallInteger},
        {typeid(unsigned short), &fromSmallInteger},
        {typeid(int), &fromSmallInteger},
        {typeid(unsigned int), &fromText},
        {typeid(long), &fromText},
        {typeid(unsigned long), &fromText},
        {typeid(long long), &fromText},
        {typeid(unsigned long long), &fromText},
        {typeid(float), &fromFloating},
        {typeid(double), &fromFloating},
        {typeid(std::string), &fromText},
        {typeid(std::wstring), &fromText},
        {typeid(variant_detail::null), &fromNull},
        {typeid(variant_detail::empty), &fromUndefined},
        {typeid(VariantList), &fromList},
        {typeid(VariantMap), &fromMap},
        {typeid(JSAPIPtr), &fromSharedApi},
        {typeid(JSAPIWeakPtr), &fromWeakApi},
        {typeid(JSObjectPtr), &fromPageObject},
    };
    return table;
}

void NpapiBrowserHost::toNPVariant(NPVariant* destination, const variant& value) const {
    // Conversion touches browser objects and memory, so it is allowed on the main thread only.
    requireMainThread();
    const NPVariantConverterMap& table = converterTable();
    const auto converter = table.find(std::type_index(value.heldType()));
    // An unknown held type writes nothing, so the caller's initial Void remains.
    if (converter == table.end()) return;
    // selfPtr raises boost::bad_weak_ptr when no shared_ptr owns the host.
    converter->second(selfPtr(), value, destination);
}

variant NpapiBrowserHost::fromNPVariant(const NPVariant& value) const {
    requireMainThread();
    // Read as a number: a browser's code outside the enumeration must not
    // be loaded as one.
    int32_t type;
    std::memcpy(&type, &value.type, sizeof(type));
    switch (type) {
        case NPVariantType_Null: return variant(variant_detail::null());
        case NPVariantType_Bool: return variant(value.value.boolValue);
        // The 32-bit browser integer is held as a plain int.
        case NPVariantType_Int32: return variant(static_cast<int>(value.value.intValue));
        case NPVariantType_Double: return variant(value.value.doubleValue);
        case NPVariantType_String: {
            const NPString& text = value.value.stringValue;
            // A null character pointer yields an empty string whatever length is recorded.
            if (!text.UTF8Characters) return variant(std::string());
            // Exactly UTF8Length bytes are copied, so no terminating zero is needed and embedded
            // zeros are kept.
            return variant(std::string(text.UTF8Characters, text.UTF8Length));
        }
        case NPVariantType_Object:
            // An Object with a null pointer is read as null, not as a page object.
            if (!value.value.objectValue) return variant(variant_detail::null());
            // Each read makes a new page object that takes its own reference, so the caller still
            // releases the NPVariant; the constructor may raise std::bad_cast for a plug-in object
            // whose scriptable object has gone.
            return variant(JSObjectPtr(boost::make_shared<NPObjectAPI>(value.value.objectValue, selfPtr())));
        case NPVariantType_Void:
        // Void and any code outside the known types both become an empty variant.
        default: return variant();
    }
}

}  // namespace Npapi
}  // namespace FB
