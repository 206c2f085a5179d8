/*
 * Maps each Node operation onto its page object's readProperty, writeProperty, readIndex,
 * writeIndex and callMethod. Results that are page objects are wrapped again through their host's
 * wrapNode, and wide names are converted to UTF-8 first.
 */
#include "ScriptingCore/DOM/Node.h"

#include <stdexcept>

#include "ScriptingCore/DOM/Wrapping.h"
#include "ScriptingCore/Utf8Tools.h"

namespace FB {
namespace DOM {

Node::Node(const JSObjectPtr& object) : object(object) {
    // Every other member dereferences object without a check and relies on this.
    if (!object) throw std::invalid_argument("DOM wrapper without a page object");
}

Node::~Node() {}

JSObjectPtr Node::scriptObject() { return object; }

NodePtr Node::nodeProperty(const std::wstring& name) { return nodeProperty(utf8FromWide(name)); }

NodePtr Node::nodeProperty(const std::string& name) {
    return detail::wrapped(object->readProperty(name), &BrowserHost::wrapNode);
}

NodePtr Node::nodeAt(int index) { return detail::wrapped(object->readIndex(index), &BrowserHost::wrapNode); }

void Node::assignProperty(const std::wstring& name, const variant& value) {
    assignProperty(utf8FromWide(name), value);
}

void Node::assignProperty(const std::string& name, const variant& value) { object->writeProperty(name, value); }

void Node::assignIndex(int index, const variant& value) { object->writeIndex(index, value); }

NodePtr Node::addChild(const NodePtr& child) {
    const variant childObject(child ? child->scriptObject() : JSObjectPtr());  // empty: null
    // The result of appendChild is wrapped anew through the host rather than returning child, so
    // the returned pointer can be a different wrapper object.
    return detail::wrapped(object->callMethod("appendChild", VariantList{childObject}), &BrowserHost::wrapNode);
}

}  // namespace DOM
}  // namespace FB
