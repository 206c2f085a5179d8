#pragma once
// What a script operation came to, as one line of text, so tables of cases
// can state results and exact error texts side by side:
//   "nothing", "undefined", "null", "function <toString>" for a method
//   object, "object" for another scriptable object, a value's text; or for a
//   failure its class and message, e.g.
//   "invalid_member: The specified member does not exist: echo".
#include <exception>
#include <functional>
#include <string>

#include "ScriptingCore/JSFunction.h"
#include "ScriptingCore/Variant.h"

namespace testsupport {

inline std::string show(const FB::variant& value) {
    if (value.holdsNothing()) return "nothing";
    if (value.heldType() == typeid(FB::variant_detail::empty)) return "undefined";
    if (value.holdsNull()) return "null";
    if (const FB::JSAPIPtr* object = FB::variant_detail::heldAs<FB::JSAPIPtr>(value)) {
        if (auto function = boost::dynamic_pointer_cast<FB::JSFunction>(*object)) {
            return "function " + function->toString();
        }
        return "object";
    }
    return value.convertTo<std::string>();
}

inline std::string outcome(const std::function<FB::variant()>& operation) {
    try {
        return show(operation());
    } catch (const FB::invalid_arguments& e) {
        return std::string("invalid_arguments: ") + e.what();
    } catch (const FB::invalid_member& e) {
        return std::string("invalid_member: ") + e.what();
    } catch (const FB::object_invalidated& e) {
        return std::string("object_invalidated: ") + e.what();
    } catch (const FB::script_error& e) {
        return std::string("script_error: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

}  // namespace testsupport
