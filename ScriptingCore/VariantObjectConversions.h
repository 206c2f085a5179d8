#pragma once
// convertTo<T> for the script-object and container targets: a page object,
// a scriptable object, a list and a map. Lists and maps are also read from a
// page object that a variant holds: a list through "length" and its indices,
// a map through its member names and properties.
//
// Refusals are bad_variant_cast (held type, the rule's target). A script
// error raised by the object being read arrives as a plain FB::script_error
// with the same text; other exceptions pass through unchanged.
#include "ScriptingCore/APITypes.h"
#include "ScriptingCore/Variant.h"

namespace FB {
namespace variant_detail {

// Nothing, undefined and null give an empty pointer. A page object standing
// for one of the plug-in's own objects that is itself a page object gives
// that inner object. The plug-in's own objects are refused.
template <>
struct converter<JSObjectPtr> {
    static JSObjectPtr convert(const variant& value);
};

// Nothing, undefined and null give an empty pointer; a page object standing
// for one of the plug-in's own objects gives that object.
template <>
struct converter<JSAPIPtr> {
    static JSAPIPtr convert(const variant& value);
};

// A held list, or the elements 0 .. length-1 of a page array (none for a
// missing object).
template <>
struct converter<VariantList> {
    static VariantList convert(const variant& value);
};

// A held map, or a page object's properties by member name (none for a
// missing object); a name listed twice keeps its first value.
template <>
struct converter<VariantMap> {
    static VariantMap convert(const variant& value);
};

}  // namespace variant_detail
}  // namespace FB
