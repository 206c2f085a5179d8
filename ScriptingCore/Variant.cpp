/*
 * Builds each variant by pairing the held value with precedes<T> for its type, so comparing two
 * variants needs no type switch. Constructors for inputs that can be missing (C texts, object
 * pointers) delegate to null when the input is missing. Moves leave the moved-from side with
 * neverPrecedes.
 */
#include "ScriptingCore/Variant.h"

#include <cstring>
#include <utility>

#include "ScriptingCore/TypeName.h"

namespace FB {

namespace variant_detail {

// The ordering of a variant that holds nothing: operator< reaches it only when both sides hold
// nothing, and such variants are equal.
bool neverPrecedes(const variant&, const variant&) { return false; }

}  // namespace variant_detail

using variant_detail::precedes;

variant::variant() noexcept : order(&variant_detail::neverPrecedes) {}

variant::variant(const variant_detail::empty& undefined)
    : held(undefined), order(&precedes<variant_detail::empty>) {}
variant::variant(const variant_detail::null& null)
    : held(null), order(&precedes<variant_detail::null>) {}
variant::variant(bool value) : held(value), order(&precedes<bool>) {}
variant::variant(boost::logic::tribool value) : variant(bool(value == true)) {}
variant::variant(int value) : held(value), order(&precedes<int>) {}
variant::variant(float value) : held(value), order(&precedes<float>) {}
variant::variant(double value) : held(value), order(&precedes<double>) {}
variant::variant(const std::string& text) : held(text), order(&precedes<std::string>) {}
variant::variant(const std::wstring& text) : held(text), order(&precedes<std::wstring>) {}
variant::variant(const VariantList& list) : held(list), order(&precedes<VariantList>) {}
variant::variant(const VariantMap& map) : held(map), order(&precedes<VariantMap>) {}
variant::variant(const ScriptErrorPtr& error)
    : held(error), order(&precedes<ScriptErrorPtr>) {}

// A missing C text has no characters to copy: it is the script value null.
variant::variant(const char* text)
    : variant(text ? variant(std::string(text)) : variant(variant_detail::null())) {}
variant::variant(const wchar_t* text)
    : variant(text ? variant(std::wstring(text)) : variant(variant_detail::null())) {}

// A non-empty pointer goes to the exact constructor, so the pointer type itself is held.
variant::variant(const JSAPIPtr& object)
    : variant(!object ? variant(variant_detail::null()) : variant(object, true)) {}
variant::variant(const JSObjectPtr& object)
    : variant(!object ? variant(variant_detail::null()) : variant(object, true)) {}

variant::variant(const variant& other) : held(other.held), order(other.order) {}

variant::variant(variant&& other) noexcept
    : held(std::move(other.held)), order(other.order) {
    // The moved-from side keeps an ordering that never casts its held value, whatever is left in
    // it.
    other.order = &variant_detail::neverPrecedes;
}

variant& variant::operator=(const variant& other) {
    // Clone first: a clone that throws leaves this variant as it was.
    hold(boost::any(other.held), other.order);
    return *this;
}

variant& variant::operator=(variant&& other) noexcept {
    // Without this check a self-move would hand held to hold and then reset it, leaving the
    // variant empty.
    if (this != &other) {
        hold(std::move(other.held), other.order);
        other.held = boost::any();
        other.order = &variant_detail::neverPrecedes;
    }
    return *this;
}

variant::~variant() = default;

// Swapping with the by-value parameter commits the new value without throwing; the old value dies
// with the parameter.
void variant::hold(boost::any value, variant_detail::Ordering ordering) noexcept {
    held.swap(value);
    order = ordering;
}

const std::type_info& variant::heldType() const noexcept { return held.type(); }

bool variant::holdsNothing() const noexcept { return held.empty(); }

bool variant::holdsNull() const noexcept { return held.type() == typeid(variant_detail::null); }

bool variant::operator<(const variant& right) const {
    const std::type_info& leftType = heldType();
    const std::type_info& rightType = right.heldType();
    // Example: int 1 against int 2 goes through precedes<int> and gives true. An int against a
    // double compares only the two type names, so the result does not depend on the values.
    if (leftType == rightType) return order(*this, right);
    return std::strcmp(variant_detail::typeName(leftType), variant_detail::typeName(rightType)) < 0;
}

}  // namespace FB
