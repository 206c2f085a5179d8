#pragma once
// Method wrappers: adapters that make a member function with typed parameters
// callable with a script argument list. One wrapper per parameter count (0, 1,
// 2 and 4); each converts the arguments, calls the member function on the
// object it is given and wraps the result in an FB::variant.
//
// FB::make_method binds a wrapper to an object's plain pointer, giving the
// FB::MethodCall that FB::JSAPIAuto::defineMethod stores. The object owns the
// table that holds the call, so the pointer never outlives it.
//
// Argument rules, which the page sees in the error texts:
//   - too many arguments are refused before anything is converted;
//   - arguments convert from the last to the first, so of several bad ones the
//     error names the highest index, and a missing last argument is reported
//     before a bad first one;
//   - a final FB::variant parameter is optional (missing: a variant holding
//     nothing) and is passed unconverted;
//   - a wrapper of no parameters accepts and drops any arguments.
// Argument errors are FB::invalid_arguments and nothing is called; exceptions
// of the member function itself pass through unchanged. Any thread may call;
// the wrappers keep no state beyond the member-function pointer.
#include <cstddef>
#include <string>
#include <type_traits>

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>

#include "ScriptingCore/ScriptError.h"
#include "ScriptingCore/Variant.h"
#include "ScriptingCore/VariantObjectConversions.h"

namespace FB {

// A script method: the argument list in, the result out.
typedef boost::function<variant(const VariantList&)> MethodCall;

namespace detail {
namespace methods {

// Texts the page sees; the numbers count arguments from 1.
std::string missingArgumentText(std::size_t n);
std::string conversionErrorText(const bad_variant_cast& error, std::size_t n);
std::string tooManyArgumentsText(std::size_t n);

template <typename T>
struct argument {
    static T convert(const VariantList& args, std::size_t n) {
        try {
            return args[n - 1].convertTo<T>();
        } catch (const bad_variant_cast& error) {
            throw invalid_arguments(conversionErrorText(error, n));
        }
    }
};

// A variant parameter takes the value as it is.
template <>
struct argument<variant> {
    static variant convert(const VariantList& args, std::size_t n) { return args[n - 1]; }
};

// Argument n (from 1) as a T; missing: "Error: Argument <n>is not optional.".
template <typename T>
T argumentAs(const VariantList& args, std::size_t n) {
    if (args.size() < n) throw invalid_arguments(missingArgumentText(n));
    return argument<T>::convert(args, n);
}

inline void refuseMoreThan(const VariantList& args, std::size_t n) {
    if (args.size() > n) throw invalid_arguments(tooManyArgumentsText(n));
}

// The last of n parameters: more than n arguments are refused first.
template <typename T>
T finalArgumentAs(const VariantList& args, std::size_t n) {
    refuseMoreThan(args, n);
    return argumentAs<T>(args, n);
}

// A final variant parameter is optional.
template <>
inline variant finalArgumentAs<variant>(const VariantList& args, std::size_t n) {
    refuseMoreThan(args, n);
    if (args.size() < n) return variant();
    return args[n - 1];
}

// The member function's result as a variant: nothing for void, a variant
// unchanged, any other type through the variant constructor for it.
template <typename R>
struct result {
    template <typename Call>
    static variant of(Call&& call) {
        return variant(call());
    }
};

template <>
struct result<void> {
    template <typename Call>
    static variant of(Call&& call) {
        call();
        return variant();
    }
};

// Parameters are declared as the member function declares them (often a
// const reference); arguments are converted to the plain type.
template <typename P>
using plain = std::decay_t<P>;

template <typename C, typename R, typename F>
class method_wrapper0 {
public:
    typedef variant result_type;
    explicit method_wrapper0(F f) : f(f) {}
    variant operator()(C* instance, const VariantList&) const {
        return result<R>::of([&]() -> R { return (instance->*f)(); });
    }

private:
    F f;
};

template <typename C, typename R, typename T1, typename F>
class method_wrapper1 {
public:
    typedef variant result_type;
    explicit method_wrapper1(F f) : f(f) {}
    variant operator()(C* instance, const VariantList& args) const {
        plain<T1> a1 = finalArgumentAs<plain<T1>>(args, 1);
        return result<R>::of([&]() -> R { return (instance->*f)(a1); });
    }

private:
    F f;
};

template <typename C, typename R, typename T1, typename T2, typename F>
class method_wrapper2 {
public:
    typedef variant result_type;
    explicit method_wrapper2(F f) : f(f) {}
    variant operator()(C* instance, const VariantList& args) const {
        plain<T2> a2 = finalArgumentAs<plain<T2>>(args, 2);
        plain<T1> a1 = argumentAs<plain<T1>>(args, 1);
        return result<R>::of([&]() -> R { return (instance->*f)(a1, a2); });
    }

private:
    F f;
};

template <typename C, typename R, typename T1, typename T2, typename T3, typename T4, typename F>
class method_wrapper4 {
public:
    typedef variant result_type;
    explicit method_wrapper4(F f) : f(f) {}
    variant operator()(C* instance, const VariantList& args) const {
        refuseMoreThan(args, 4);
        plain<T4> a4 = argumentAs<plain<T4>>(args, 4);
        plain<T3> a3 = argumentAs<plain<T3>>(args, 3);
        plain<T2> a2 = argumentAs<plain<T2>>(args, 2);
        plain<T1> a1 = argumentAs<plain<T1>>(args, 1);
        return result<R>::of([&]() -> R { return (instance->*f)(a1, a2, a3, a4); });
    }

private:
    F f;
};

// Keeps C out of deduction from the object, so a subclass may register a
// base class's member function with its own this.
template <typename T>
struct nondeduced {
    typedef T type;
};

template <typename C, typename Wrapper>
MethodCall bindTo(C* instance, const Wrapper& wrapper) {
    return boost::bind(wrapper, instance, boost::placeholders::_1);
}

}  // namespace methods
}  // namespace detail

// A script method that calls f on instance. One overload per parameter count
// the wrappers support, for plain and const member functions.
template <typename C, typename R>
MethodCall make_method(typename detail::methods::nondeduced<C>::type* instance, R (C::*f)()) {
    return detail::methods::bindTo(instance, detail::methods::method_wrapper0<C, R, decltype(f)>(f));
}
template <typename C, typename R>
MethodCall make_method(typename detail::methods::nondeduced<C>::type* instance, R (C::*f)() const) {
    return detail::methods::bindTo(instance, detail::methods::method_wrapper0<C, R, decltype(f)>(f));
}
template <typename C, typename R, typename T1>
MethodCall make_method(typename detail::methods::nondeduced<C>::type* instance, R (C::*f)(T1)) {
    return detail::methods::bindTo(instance, detail::methods::method_wrapper1<C, R, T1, decltype(f)>(f));
}
template <typename C, typename R, typename T1>
MethodCall make_method(typename detail::methods::nondeduced<C>::type* instance, R (C::*f)(T1) const) {
    return detail::methods::bindTo(instance, detail::methods::method_wrapper1<C, R, T1, decltype(f)>(f));
}
template <typename C, typename R, typename T1, typename T2>
MethodCall make_method(typename detail::methods::nondeduced<C>::type* instance, R (C::*f)(T1, T2)) {
    return detail::methods::bindTo(instance,
                                   detail::methods::method_wrapper2<C, R, T1, T2, decltype(f)>(f));
}
template <typename C, typename R, typename T1, typename T2>
MethodCall make_method(typename detail::methods::nondeduced<C>::type* instance, R (C::*f)(T1, T2) const) {
    return detail::methods::bindTo(instance,
                                   detail::methods::method_wrapper2<C, R, T1, T2, decltype(f)>(f));
}
template <typename C, typename R, typename T1, typename T2, typename T3, typename T4>
MethodCall make_method(typename detail::methods::nondeduced<C>::type* instance, R (C::*f)(T1, T2, T3, T4)) {
    return detail::methods::bindTo(
        instance, detail::methods::method_wrapper4<C, R, T1, T2, T3, T4, decltype(f)>(f));
}
template <typename C, typename R, typename T1, typename T2, typename T3, typename T4>
MethodCall make_method(typename detail::methods::nondeduced<C>::type* instance, R (C::*f)(T1, T2, T3, T4) const) {
    return detail::methods::bindTo(
        instance, detail::methods::method_wrapper4<C, R, T1, T2, T3, T4, decltype(f)>(f));
}

}  // namespace FB
