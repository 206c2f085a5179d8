/*
 * Builds the framework's exceptions: script_error stores its message and what() points into it,
 * the subclasses fix or prefix that message, and bad_variant_cast records the type names of both
 * sides.
 */
#include "ScriptingCore/ScriptError.h"

#include "ScriptingCore/TypeName.h"

namespace FB {

script_error::script_error(const std::string& message) : message(message) {}
script_error::script_error(const script_error& other) : std::exception(other), message(other.message) {}
script_error::~script_error() noexcept = default;
const char* script_error::what() const noexcept { return message.c_str(); }

invalid_arguments::invalid_arguments() : script_error("Invalid Arguments") {}
invalid_arguments::invalid_arguments(const std::string& message) : script_error(message) {}
invalid_arguments::~invalid_arguments() noexcept = default;

// An unknown member "foo" gives the text "The specified member does not exist: foo".
invalid_member::invalid_member(const std::string& memberName)
    : script_error("The specified member does not exist: " + memberName) {}
invalid_member::~invalid_member() noexcept = default;

object_invalidated::object_invalidated() : script_error("This object is no longer valid") {}
object_invalidated::~object_invalidated() noexcept = default;

bad_variant_cast::bad_variant_cast(const std::type_info& source, const std::type_info& target)
    : from(variant_detail::typeName(source)), to(variant_detail::typeName(target)) {}
bad_variant_cast::~bad_variant_cast() noexcept = default;
// Returns a fixed text; callers read from and to for the type names.
const char* bad_variant_cast::what() const noexcept { return "bad cast"; }

}  // namespace FB
