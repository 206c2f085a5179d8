/*
 * Wraps the page's document: each method reads a member or calls createElement, then passes the
 * result to the host's matching wrap operation.
 */
#include "ScriptingCore/DOM/Document.h"

#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/DOM/Wrapping.h"

namespace FB {
namespace DOM {

// Node is a virtual base, so this class initializes it directly.
Document::Document(const JSObjectPtr& object) : Node(object), Element(object) {}

Document::~Document() {}

WindowPtr Document::windowObject() {
    return detail::wrapped(object->readProperty("window"), &BrowserHost::wrapWindow);
}

ElementPtr Document::bodyElement() { return detail::wrapped(object->readProperty("body"), &BrowserHost::wrapElement); }

ElementPtr Document::makeElement(const std::string& tag) {
    return detail::wrapped(object->callMethod("createElement", VariantList{variant(tag)}), &BrowserHost::wrapElement);
}

}  // namespace DOM
}  // namespace FB
