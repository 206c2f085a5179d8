#include "ScriptingCore/DOM/Wrapping.h"

#include <typeinfo>

#include "ScriptingCore/ScriptError.h"

namespace FB {
namespace DOM {
namespace detail {

std::vector<JSObjectPtr> pageObjectList(const variant& value) {
    if (const auto* held = variant_detail::heldAs<std::vector<JSObjectPtr>>(value)) return *held;
    // A plain list is no page array: only page objects are read as one.
    if (value.heldType() == typeid(VariantList)) throw bad_variant_cast(value.heldType(), typeid(JSObjectPtr));
    std::vector<JSObjectPtr> objects;
    for (const variant& item : value.convertTo<VariantList>()) objects.push_back(pageObject(item));
    return objects;
}

}  // namespace detail
}  // namespace DOM
}  // namespace FB
