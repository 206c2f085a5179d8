#include "ScriptingCore/DOM/Window.h"

#include "ScriptingCore/DOM/Document.h"
#include "ScriptingCore/DOM/Wrapping.h"
#include "ScriptingCore/ScriptError.h"
#include "ScriptingCore/Utf8Tools.h"

namespace FB {
namespace DOM {

Window::Window(const JSObjectPtr& object) : Node(object) {}

Window::~Window() {}

DocumentPtr Window::documentObject() {
    return detail::wrapped(object->readProperty("document"), &BrowserHost::wrapDocument);
}

void Window::showAlert(const std::string& message) { object->callMethod("alert", VariantList{variant(message)}); }

void Window::showAlert(const std::wstring& message) { showAlert(utf8FromWide(message)); }

JSObjectPtr Window::newArray() { return detail::pageObject(object->callMethod("Array", VariantList())); }

JSObjectPtr Window::newObject() { return detail::pageObject(object->callMethod("Object", VariantList())); }

std::string Window::locationHref() {
    const NodePtr location = nodeProperty("location");
    // The page's window always has one; an address read from nothing would
    // be an empty text that callers could take for a page address.
    if (!location) throw script_error("location");
    return location->scriptObject()->readProperty("href").convertTo<std::string>();
}

}  // namespace DOM
}  // namespace FB
