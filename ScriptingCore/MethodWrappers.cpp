#include "ScriptingCore/MethodWrappers.h"

namespace FB {
namespace detail {
namespace methods {

// The page's own texts, blanks included: none between the number and "is".
std::string missingArgumentText(std::size_t n) {
    return "Error: Argument " + std::to_string(n) + "is not optional.";
}

std::string conversionErrorText(const bad_variant_cast& error, std::size_t n) {
    return std::string("Invalid argument conversion ") + "from " + error.from + " to " + error.to +
           " at index " + std::to_string(n);
}

std::string tooManyArgumentsText(std::size_t n) {
    return "Too many arguments, expected " + std::to_string(n) + ".";
}

}  // namespace methods
}  // namespace detail
}  // namespace FB
