/*
 * Element's accessors read and write the page object's script members and convert each result with
 * convertTo, which raises bad_variant_cast on a value of the wrong kind. Children and the parent
 * go through plainElement, which builds an Element directly without the host. The searches instead
 * hand each found object to the host's wrapElement. Wide-string overloads convert to UTF-8 and
 * forward.
 */
#include "ScriptingCore/DOM/Element.h"

#include <boost/make_shared.hpp>

#include "ScriptingCore/DOM/Wrapping.h"
#include "ScriptingCore/Utf8Tools.h"

namespace FB {
namespace DOM {

namespace {

// A child or the parent: a plain element made here, not by the host.
ElementPtr plainElement(const variant& value) {
    // Undefined or null becomes an empty pointer, which yields an empty ElementPtr; building an
    // Element from it would throw in Node's constructor.
    const JSObjectPtr object = detail::pageObject(value);
    if (!object) return ElementPtr();
    return boost::make_shared<Element>(object);
}

}  // namespace

Element::Element(const JSObjectPtr& object) : Node(object) {}

Element::~Element() {}

std::string Element::readInnerHtml() { return object->readProperty("innerHTML").convertTo<std::string>(); }

void Element::writeInnerHtml(const std::string& html) { assignProperty("innerHTML", variant(html)); }

int Element::readWidth() { return object->readProperty("width").convertTo<int>(); }

void Element::writeWidth(int width) { assignProperty("width", variant(width)); }

int Element::readScrollWidth() { return object->readProperty("scrollWidth").convertTo<int>(); }

int Element::readHeight() { return object->readProperty("height").convertTo<int>(); }

void Element::writeHeight(int height) { assignProperty("height", variant(height)); }

int Element::readScrollHeight() { return object->readProperty("scrollHeight").convertTo<int>(); }

int Element::childCount() {
    // nodeProperty wraps childNodes through the host, so a missing list counts as 0 children;
    // length is read from the raw page object.
    const NodePtr children = nodeProperty("childNodes");
    if (!children) return 0;
    return children->scriptObject()->readProperty("length").convertTo<int>();
}

ElementPtr Element::childAt(int index) {
    // childNodes is taken as a plain Element so that elementAt can read its entries by index
    // through readIndex.
    const ElementPtr children = elementProperty("childNodes");
    if (!children) return ElementPtr();
    return children->elementAt(index);
}

ElementPtr Element::parentElement() { return elementProperty("parentNode"); }

ElementPtr Element::elementProperty(const std::string& name) { return plainElement(object->readProperty(name)); }

ElementPtr Element::elementAt(int index) { return plainElement(object->readIndex(index)); }

std::string Element::readAttribute(const std::string& name) {
    return object->callMethod("getAttribute", VariantList{variant(name)}).convertTo<std::string>();
}

ElementPtr Element::findById(const std::string& id) {
    return detail::wrapped(object->callMethod("getElementById", VariantList{variant(id)}),
                           &BrowserHost::wrapElement);
}

std::vector<ElementPtr> Element::findByTagName(const std::string& tag) {
    const variant found = object->callMethod("getElementsByTagName", VariantList{variant(tag)});
    std::vector<ElementPtr> elements;
    // pageObjectList accepts a held vector or a page array; every entry is passed on, and wrapped
    // keeps an empty one empty.
    for (const JSObjectPtr& page : detail::pageObjectList(found)) {
        elements.push_back(detail::wrapped(variant(page), &BrowserHost::wrapElement));
    }
    return elements;
}

std::vector<ElementPtr> Element::findByTagName(const std::wstring& tag) { return findByTagName(utf8FromWide(tag)); }

}  // namespace DOM
}  // namespace FB
