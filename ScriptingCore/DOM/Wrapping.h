#pragma once
// What the wrappers share: reading a result as a page object and wrapping it
// through the browser host of the page object.
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/Variant.h"

namespace FB {
namespace DOM {
namespace detail {

// Undefined, null and nothing give an empty pointer; a value that is no
// object raises FB::bad_variant_cast.
inline JSObjectPtr pageObject(const variant& value) { return value.convertTo<JSObjectPtr>(); }

// The value as a page object, wrapped by its host's wrap operation (for
// example &BrowserHost::wrapElement). Empty stays empty, without the host;
// boost::bad_weak_ptr when the host is gone.
template <typename Wrapper>
boost::shared_ptr<Wrapper> wrapped(const variant& value,
                                   boost::shared_ptr<Wrapper> (BrowserHost::*wrap)(const JSObjectPtr&)) {
    const JSObjectPtr object = pageObject(value);
    if (!object) return boost::shared_ptr<Wrapper>();
    const boost::shared_ptr<BrowserHost> host(object->hostLink());
    return ((*host).*wrap)(object);
}

// A list of page objects: a held std::vector<JSObjectPtr> as it is,
// otherwise a page array read through "length" and its indices (none for a
// missing array). A value that is no page object is refused naming the page
// object pointer; a script error of the array arrives as a plain
// FB::script_error.
std::vector<JSObjectPtr> pageObjectList(const variant& value);

}  // namespace detail
}  // namespace DOM
}  // namespace FB
