#pragma once
// Exceptions of the framework. script_error and its subclasses are failures a
// page may see (their what() becomes the script exception's text);
// bad_variant_cast is the failure of a value read or conversion, which callers
// turn into a script error naming the two types.
#include <exception>
#include <string>
#include <typeinfo>

namespace FB {

class script_error : public std::exception {
public:
    explicit script_error(const std::string& message);
    script_error(const script_error& other);
    ~script_error() noexcept override;
    const char* what() const noexcept override;

    std::string message;
};

class invalid_arguments : public script_error {
public:
    invalid_arguments();
    explicit invalid_arguments(const std::string& message);
    ~invalid_arguments() noexcept override;
};

class invalid_member : public script_error {
public:
    explicit invalid_member(const std::string& memberName);
    ~invalid_member() noexcept override;
};

class object_invalidated : public script_error {
public:
    object_invalidated();
    ~object_invalidated() noexcept override;
};

// Names the held type (from; void when nothing was held) and the requested
// type (to). The names point at the type information's static texts, so the
// exception owns no memory and copies cheaply.
class bad_variant_cast : public std::bad_cast {
public:
    bad_variant_cast(const std::type_info& source, const std::type_info& target);
    ~bad_variant_cast() noexcept override;
    const char* what() const noexcept override;

    const char* from;
    const char* to;
};

}  // namespace FB
