#pragma once
// convertTo<T> for the value targets: text, int, long, double, bool, a
// tri-state and nothing. Each target accepts the held types of its rules and
// refuses every other with bad_variant_cast (held type, the rule's target).
//
// Numbers and texts are read and written in the classic "C" form whatever
// locale the host process set: a page's "2.5" is two and a half everywhere.
#include <string>

#include <boost/logic/tribool.hpp>

#include "ScriptingCore/Variant.h"

namespace FB {
namespace variant_detail {

template <>
struct converter<std::string> {
    static std::string convert(const variant& value);
};

template <>
struct converter<int> {
    static int convert(const variant& value);
};

template <>
struct converter<long> {
    static long convert(const variant& value);
};

template <>
struct converter<double> {
    static double convert(const variant& value);
};

template <>
struct converter<bool> {
    static bool convert(const variant& value);
};

template <>
struct converter<boost::logic::tribool> {
    static boost::logic::tribool convert(const variant& value);
};

// Discards the value (a call's result nobody wants).
template <>
struct converter<void> {
    static void convert(const variant&) {}
};

}  // namespace variant_detail
}  // namespace FB
