#pragma once
// The text by which the framework names a type in conversion errors and in
// the ordering of variants of different types: the platform's
// std::type_info::name with one leading '*' dropped. (The platform marks some
// local types with that '*'; it is not part of the name.)
#include <typeinfo>

namespace FB {
namespace variant_detail {

inline const char* typeName(const std::type_info& type) {
    const char* name = type.name();
    return name[0] == '*' ? name + 1 : name;
}

}  // namespace variant_detail
}  // namespace FB
