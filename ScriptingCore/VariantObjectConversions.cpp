#include "ScriptingCore/VariantObjectConversions.h"

#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "ScriptingCore/JSAPI.h"
#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/ScriptError.h"

namespace FB {
namespace variant_detail {

namespace {

bool holdsNoObject(const variant& value) {
    return value.holdsNothing() || value.holdsNull() || value.heldType() == typeid(empty);
}

// The object behind a held shared page-object pointer, shared scriptable
// pointer or weak scriptable pointer (locked: expired gives empty). False
// when the variant holds none of these.
bool heldScriptObject(const variant& value, JSAPIPtr& object) {
    if (const JSObjectPtr* held = heldAs<JSObjectPtr>(value)) {
        object = *held;
        return true;
    }
    if (const JSAPIPtr* held = heldAs<JSAPIPtr>(value)) {
        object = *held;
        return true;
    }
    if (const JSAPIWeakPtr* held = heldAs<JSAPIWeakPtr>(value)) {
        object = held->lock();
        return true;
    }
    return false;
}

// The page object to read a list or map from; the refusal names the page
// object pointer whatever made the conversion fail.
JSObjectPtr pageObjectToRead(const variant& value) {
    try {
        return converter<JSObjectPtr>::convert(value);
    } catch (...) {
        throw bad_variant_cast(value.heldType(), typeid(JSObjectPtr));
    }
}

// Runs read(), turning a script error of any subclass into a plain one with
// the same text.
template <typename Read>
auto readScriptObject(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const script_error& error) {
        throw script_error(error.what());
    }
}

}  // namespace

JSObjectPtr converter<JSObjectPtr>::convert(const variant& value) {
    if (holdsNoObject(value)) return JSObjectPtr();
    JSAPIPtr object;
    if (!heldScriptObject(value, object)) throw bad_variant_cast(value.heldType(), typeid(JSAPIPtr));
    if (!object) return JSObjectPtr();
    const JSObjectPtr page = boost::dynamic_pointer_cast<JSObject>(object);
    if (!page) throw bad_variant_cast(value.heldType(), typeid(JSObject));
    if (const JSObjectPtr inner = boost::dynamic_pointer_cast<JSObject>(page->innerApi())) return inner;
    return page;
}

JSAPIPtr converter<JSAPIPtr>::convert(const variant& value) {
    if (holdsNoObject(value)) return JSAPIPtr();
    JSAPIPtr object;
    if (!heldScriptObject(value, object)) throw bad_variant_cast(value.heldType(), typeid(JSAPIPtr));
    if (const JSObjectPtr page = boost::dynamic_pointer_cast<JSObject>(object)) {
        if (const JSAPIPtr inner = page->innerApi()) return inner;
    }
    return object;
}

VariantList converter<VariantList>::convert(const variant& value) {
    if (const VariantList* held = heldAs<VariantList>(value)) return *held;
    const JSObjectPtr array = pageObjectToRead(value);
    if (!array) return VariantList();
    return readScriptObject([&] {
        const variant lengthValue = array->readProperty("length");
        const long length = lengthValue.convertTo<long>();
        // Indices are 32-bit: a longer "array" cannot be read to its end.
        if (length > std::numeric_limits<int>::max()) {
            throw bad_variant_cast(lengthValue.heldType(), typeid(int));
        }
        VariantList list;
        for (int index = 0; index < length; ++index) list.push_back(array->readIndex(index));
        return list;
    });
}

VariantMap converter<VariantMap>::convert(const variant& value) {
    if (const VariantMap* held = heldAs<VariantMap>(value)) return *held;
    const JSObjectPtr object = pageObjectToRead(value);
    if (!object) return VariantMap();
    return readScriptObject([&] {
        std::vector<std::string> names;
        object->listMemberNames(names);
        VariantMap map;
        for (const std::string& name : names) map.insert(std::make_pair(name, object->readProperty(name)));
        return map;
    });
}

}  // namespace variant_detail
}  // namespace FB
