#pragma once
// FB::variant: the one value type that crosses the script boundary. It holds
// one copyable value behind a type-erased holder and, beside it, the function
// that orders two variants holding that type.
//
// Three states carry no value and are told apart by the browser bridge:
// nothing held (void), undefined (variant_detail::empty) and null
// (variant_detail::null). An empty shared pointer to a scriptable or page
// object becomes null.
//
// heldValue<T> reads a held T exactly; convertTo<T> converts by the rules of
// variant_detail::converter<T> (value targets in VariantConversions.h; other
// headers add their own targets by specialising the converter).
#include <string>
#include <type_traits>
#include <typeinfo>

#include <boost/any.hpp>
#include <boost/logic/tribool.hpp>
#include <boost/shared_ptr.hpp>

#include "ScriptingCore/APITypes.h"
#include "ScriptingCore/ScriptError.h"

namespace FB {

namespace variant_detail {

// The script value undefined.
struct empty {};
// The script value null.
struct null {};
// All undefined values are equal, and so are all nulls.
inline bool operator<(const empty&, const empty&) { return false; }
inline bool operator<(const null&, const null&) { return false; }

// Orders two variants (left, right): true when left precedes right.
typedef bool (*Ordering)(const variant& left, const variant& right);

bool neverPrecedes(const variant& left, const variant& right);
template <typename T>
bool precedes(const variant& left, const variant& right);

// The held value when it is exactly a T, else null.
template <typename T>
const T* heldAs(const variant& value) noexcept;

// convertTo<T> calls converter<T>::convert(const variant&). There is no
// general rule: a target without a specialisation does not compile.
template <typename T>
struct converter;

}  // namespace variant_detail

class variant {
public:
    variant() noexcept;
    variant(const variant_detail::empty& undefined);
    variant(const variant_detail::null& null);
    variant(bool value);
    // Held as bool: true only for the true state.
    variant(boost::logic::tribool value);
    variant(int value);
    variant(float value);
    variant(double value);
    variant(const std::string& text);
    variant(const char* text);
    variant(const std::wstring& text);
    variant(const wchar_t* text);
    variant(const JSAPIPtr& object);
    variant(const JSObjectPtr& object);
    variant(const VariantList& list);
    variant(const VariantMap& map);
    variant(const ScriptErrorPtr& error);

    // Holds the value unchanged as a T, applying none of the rules above (an
    // empty pointer stays an empty pointer). Callers pass true.
    template <typename T>
    variant(const T& value, bool /*exact*/)
        : held(value), order(&variant_detail::precedes<T>) {}

    // A pointer to a subclass is held as a page object when it is one,
    // otherwise as a scriptable object.
    // (The exact types are excluded first, so JSObject may stay incomplete.)
    template <typename T,
              typename = std::enable_if_t<std::conjunction<std::negation<std::is_same<T, JSAPI>>,
                                                           std::negation<std::is_same<T, JSObject>>,
                                                           std::is_base_of<JSAPI, T>>::value>>
    variant(const boost::shared_ptr<T>& object)
        : variant(std::conditional_t<std::is_base_of<JSObject, T>::value, JSObjectPtr, JSAPIPtr>(
              object)) {}

    variant(const variant& other);
    variant(variant&& other) noexcept;
    variant& operator=(const variant& other);
    variant& operator=(variant&& other) noexcept;
    ~variant();

    // typeid(void) when nothing is held.
    const std::type_info& heldType() const noexcept;
    bool holdsNothing() const noexcept;
    bool holdsNull() const noexcept;

    // A copy of the held value when it is exactly a T (no conversion at all);
    // otherwise bad_variant_cast from the held type to T.
    template <typename T>
    T heldValue() const {
        if (const T* value = variant_detail::heldAs<T>(*this)) return *value;
        throw bad_variant_cast(heldType(), typeid(T));
    }

    template <typename T>
    T convertTo() const {
        return variant_detail::converter<T>::convert(*this);
    }

    // Same held types: that type's order. Different types: the order of
    // their names, never of their values.
    bool operator<(const variant& right) const;

private:
    template <typename T>
    friend const T* variant_detail::heldAs(const variant& value) noexcept;

    void hold(boost::any value, variant_detail::Ordering ordering) noexcept;

    boost::any held;
    variant_detail::Ordering order;
};

namespace variant_detail {

template <typename T>
const T* heldAs(const variant& value) noexcept {
    return boost::any_cast<T>(&value.held);
}

// Reached only for two variants of the same held type; a side that does not
// hold a T is a caller's error and raises boost::bad_any_cast.
template <typename T>
bool precedes(const variant& left, const variant& right) {
    const T* l = heldAs<T>(left);
    const T* r = heldAs<T>(right);
    if (!l || !r) throw boost::bad_any_cast();
    return *l < *r;
}

}  // namespace variant_detail

}  // namespace FB

// The value targets of convertTo belong with the type itself.
#include "ScriptingCore/VariantConversions.h"
