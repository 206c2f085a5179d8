/*
 * Bridges the host's page model to NPAPI. Every PageObject sits behind a PageNP, an NPObject of
 * the single class pageClass, whose callbacks turn NPIdentifiers into names and NPVariants into
 * Values before forwarding to the PageObject's virtual methods. PageObject::adopt ties a new
 * implementation to its NPObject, so deallocating the NPObject deletes the implementation.
 * ArrayObject, WindowObject and PageFunction override those methods to act like script arrays, the
 * window and recorded functions, and Page assembles a window with location and document. Calls
 * out, into any NPObject, go through callObject and callObjectDefault, which lend the arguments as
 * borrowed variants and adopt the result.
 */
#include "PluginAuto/X11/host/page_objects.h"

#include "PluginAuto/X11/host/np_runtime.h"

#include <cstdlib>

namespace nphost {
namespace {

using namespace rawnp;

// The NPObject header comes first, so a pointer to base is also a pointer to the whole PageNP;
// impl is owned and deleted along with it.
struct PageNP {
    NPObject base;
    PageObject* impl;
};

// Only valid for objects of pageClass; the callbacks below are reached only through that class's
// table, and from() checks the class before calling this.
PageObject* implOf(NPObject* obj) { return reinterpret_cast<PageNP*>(obj)->impl; }

// Integer identifiers become their decimal text, so index 2 reaches the PageObject as "2", which
// ArrayObject then reads as an element index.
std::string nameOf(NPIdentifier id) {
    return isStringIdentifier(id) ? identifierText(id) : std::to_string(identifierInt(id));
}

// The caller keeps owning its arguments, so each one is copied, retaining any object, rather than
// adopted.
Values copyArgs(const NPVariant* args, uint32_t argc) {
    Values out;
    for (uint32_t i = 0; i < argc; ++i) out.push_back(Value::copyOf(args[i]));
    return out;
}

// impl stays null until PageObject::adopt fills it in right after createObject returns.
NPObject* npAllocate(NPP, NPClass*) {
    auto* p = new PageNP();
    p->impl = nullptr;
    return &p->base;
}
// Deleting impl destroys its property map, which releases every object reference its Values held.
void npDeallocate(NPObject* obj) {
    auto* p = reinterpret_cast<PageNP*>(obj);
    delete p->impl;
    delete p;
}
bool npHasMethod(NPObject* obj, NPIdentifier id) { return implOf(obj)->hasMethod(nameOf(id)); }
// A false from the implementation is passed straight back; otherwise the result is handed over
// with its own reference or allocated string, and handOver's false on allocation failure becomes
// the call's answer.
bool npInvoke(NPObject* obj, NPIdentifier id, const NPVariant* args, uint32_t argc, NPVariant* result) {
    Value r;
    if (!implOf(obj)->invoke(nameOf(id), copyArgs(args, argc), r)) return false;
    return r.handOver(result);
}
bool npInvokeDefault(NPObject* obj, const NPVariant* args, uint32_t argc, NPVariant* result) {
    Value r;
    if (!implOf(obj)->invokeDefault(copyArgs(args, argc), r)) return false;
    return r.handOver(result);
}
bool npHasProperty(NPObject* obj, NPIdentifier id) { return implOf(obj)->hasProperty(nameOf(id)); }
bool npGetProperty(NPObject* obj, NPIdentifier id, NPVariant* result) {
    Value r;
    if (!implOf(obj)->getProperty(nameOf(id), r)) return false;
    return r.handOver(result);
}
bool npSetProperty(NPObject* obj, NPIdentifier id, const NPVariant* value) {
    // The caller keeps its variant, so the value is copied, not adopted.
    return implOf(obj)->setProperty(nameOf(id), Value::copyOf(*value));
}
bool npRemoveProperty(NPObject* obj, NPIdentifier id) { return implOf(obj)->removeProperty(nameOf(id)); }
bool npEnumerate(NPObject* obj, NPIdentifier** ids, uint32_t* count) {
    const auto names = implOf(obj)->names();
    // One slot more than the name count keeps the requested size nonzero when the object has no
    // names; the block stays counted in the allocation ledger until the caller frees it.
    auto* out = static_cast<NPIdentifier*>(allocate(static_cast<uint32_t>(sizeof(NPIdentifier) * (names.size() + 1))));
    if (!out) return false;
    for (size_t i = 0; i < names.size(); ++i) out[i] = stringIdentifier(names[i]);
    *ids = out;
    *count = static_cast<uint32_t>(names.size());
    return true;
}

// The invalidate and construct slots are null; every other slot routes to the forwarding functions
// above.
NPClass pageClass = {3,           npAllocate,    npDeallocate,     nullptr,     npHasMethod, npInvoke, npInvokeDefault,
                     npHasProperty, npGetProperty, npSetProperty, npRemoveProperty, npEnumerate, nullptr};

// Only nonempty runs of decimal digits count, so "3" is index 3, while "-1", "1.5" and "" are
// ordinary property names.
bool isIndex(const std::string& name, size_t& index) {
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return false;
    index = std::strtoul(name.c_str(), nullptr, 10);
    return true;
}

// The elements of a script array, ours or not.
Values elementsOf(const Value& list) {
    // A non-object gives no elements; one of this host's arrays is read directly, and any other
    // object is read through its length and integer properties.
    if (!list.isObject()) return {};
    if (auto* arr = dynamic_cast<ArrayObject*>(PageObject::from(list.asObject()))) return arr->elements;
    Values out;
    NPObject* obj = list.asObject();
    NPVariant len;
    len.type = VoidType;
    // A class without getProperty, or one that refuses "length", counts as an empty array.
    if (!obj->_class->getProperty || !obj->_class->getProperty(obj, stringIdentifier("length"), &len)) return out;
    const Value n = Value::adopt(len);
    // length is truncated to an integer, so 2.9 reads elements 0 and 1; an element that fails to
    // read is skipped rather than left as a hole.
    for (int32_t i = 0; i < static_cast<int32_t>(n.asDouble()); ++i) {
        NPVariant e;
        e.type = VoidType;
        if (obj->_class->getProperty(obj, intIdentifier(i), &e)) out.push_back(Value::adopt(e));
    }
    return out;
}

// window.__FB_CALL_<id>(delay, f, args[, fname]): runs f (or f[fname]) with
// the elements of args after delay ms, and answers the timer id.
class CallHelper : public PageObject {
public:
    explicit CallHelper(Scheduler scheduler) : scheduler_(std::move(scheduler)) {}
    bool invokeDefault(const Values& args, Value& result) override {
        // Three arguments call f itself, four call f's method named by the fourth; any other count
        // fails.
        if (args.size() != 3 && args.size() != 4) return false;
        const int delay = static_cast<int>(args[0].asDouble());
        Value f = args[1];
        Values list = elementsOf(args[2]);
        const bool named = args.size() == 4;
        const std::string fname = named ? args[3].asString() : std::string();
        // The closure holds copies of f and the elements, which keep their objects referenced
        // until the scheduled work and the closure are gone.
        result = Value::integer(scheduler_(delay, [f, list, named, fname] {
            if (!f.isObject()) return;  // the page would throw a TypeError here
            Value ignored;
            if (named)
                callObject(f.asObject(), fname, list, ignored);
            else
                callObjectDefault(f.asObject(), list, ignored);
        }));
        return true;
    }

private:
    Scheduler scheduler_;
};

}  // namespace

rawnp::NPClass* PageObject::npClass() { return &pageClass; }

// Any other class, or null, gives null, so a foreign object is never cast to PageNP.
PageObject* PageObject::from(rawnp::NPObject* obj) {
    return obj && obj->_class == &pageClass ? implOf(obj) : nullptr;
}

// createObject gives the NPObject one reference, Value::object adds a second, and the release
// brings it back to one, so the object is deallocated, and impl deleted, when the last holder of a
// reference lets go.
Value PageObject::adopt(PageObject* impl) {
    NPObject* obj = createObject(nullptr, &pageClass);
    reinterpret_cast<PageNP*>(obj)->impl = impl;
    impl->np_ = obj;
    Value v = Value::object(obj);
    releaseObject(obj);  // the Value keeps the one reference
    return v;
}

// Only object-valued properties count as methods; a string stored under the name is a property,
// not a method.
bool PageObject::hasMethod(const std::string& name) {
    auto it = properties.find(name);
    return it != properties.end() && it->second.isObject();
}

bool PageObject::invoke(const std::string& name, const Values& args, Value& result) {
    auto it = properties.find(name);
    if (it == properties.end() || !it->second.isObject()) return false;
    const Value fn = it->second;  // the call may replace the property
    return callObjectDefault(fn.asObject(), args, result);
}

// A plain object is not callable.
bool PageObject::invokeDefault(const Values&, Value&) { return false; }
bool PageObject::hasProperty(const std::string& name) { return properties.count(name) != 0; }

bool PageObject::getProperty(const std::string& name, Value& result) {
    auto it = properties.find(name);
    result = it == properties.end() ? Value() : it->second;  // undefined, as a script reads it
    return true;
}

// Any name is accepted and replaces what was stored, releasing an object the old Value held.
bool PageObject::setProperty(const std::string& name, const Value& value) {
    properties[name] = value;
    return true;
}

// Removing an absent name still succeeds.
bool PageObject::removeProperty(const std::string& name) {
    properties.erase(name);
    return true;
}

std::vector<std::string> PageObject::names() const {
    std::vector<std::string> out;
    for (const auto& kv : properties) out.push_back(kv.first);
    return out;
}

Value PageObject::property(const std::string& name) const {
    auto it = properties.find(name);
    return it == properties.end() ? Value() : it->second;
}

// push is always present, whether or not a property of that name exists.
bool ArrayObject::hasMethod(const std::string& name) { return name == "push" || PageObject::hasMethod(name); }

// push appends every argument and answers the new length, so pushing two values onto three
// elements answers 5.
bool ArrayObject::invoke(const std::string& name, const Values& args, Value& result) {
    if (name != "push") return PageObject::invoke(name, args, result);
    for (const auto& a : args) elements.push_back(a);
    result = Value::integer(static_cast<int32_t>(elements.size()));
    return true;
}

bool ArrayObject::hasProperty(const std::string& name) {
    size_t i;
    // Index names are answered by the element range alone and never fall through to the named
    // properties.
    if (isIndex(name, i)) return i < elements.size();
    return name == "length" || PageObject::hasProperty(name);
}

bool ArrayObject::getProperty(const std::string& name, Value& result) {
    size_t i;
    if (isIndex(name, i)) {
        result = i < elements.size() ? elements[i] : Value();
        return true;
    }
    if (name == "length") {
        result = Value::integer(static_cast<int32_t>(elements.size()));
        return true;
    }
    return PageObject::getProperty(name, result);
}

bool ArrayObject::setProperty(const std::string& name, const Value& value) {
    size_t i;
    if (!isIndex(name, i)) return PageObject::setProperty(name, value);
    // Writing past the end grows the array with Void elements, so setting "5" on two elements
    // leaves elements 2 to 4 undefined and length 6.
    if (i >= elements.size()) elements.resize(i + 1);
    elements[i] = value;
    return true;
}

// Only indexes are enumerated; "length" and named properties are left out.
std::vector<std::string> ArrayObject::names() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < elements.size(); ++i) out.push_back(std::to_string(i));
    return out;
}

// The call is recorded before onCall runs, so a callback that inspects calls() already sees this
// one.
bool PageFunction::invokeDefault(const Values& args, Value& result) {
    calls_.push_back(args);
    result = answer;
    if (onCall) onCall(args);
    return true;
}

bool WindowObject::hasMethod(const std::string& name) {
    return name == "Object" || name == "Array" || PageObject::hasMethod(name);
}

// Object makes an empty plain object; Array makes an array whose elements are exactly the
// arguments.
bool WindowObject::invoke(const std::string& name, const Values& args, Value& result) {
    if (name == "Object") {
        result = PageObject::make<PageObject>().second;
        return true;
    }
    if (name == "Array") {
        auto made = PageObject::make<ArrayObject>();
        made.first->elements = args;
        result = made.second;
        return true;
    }
    return PageObject::invoke(name, args, result);
}

// The helper shares this window's scheduler, so its delayed calls run on the same loop.
void WindowObject::defineCallHelper(const std::string& name) {
    properties[name] = PageObject::make<CallHelper>(scheduler_).second;
}

// The window holds location and document through its properties; the element is held only by the
// page.
Page::Page(const std::string& href, Scheduler scheduler) {
    auto win = PageObject::make<WindowObject>(std::move(scheduler));
    windowImpl_ = win.first;
    window_ = win.second;
    auto location = PageObject::make<PageObject>();
    location.first->setProperty("href", Value::string(href));
    windowImpl_->setProperty("location", location.second);
    windowImpl_->setProperty("document", PageObject::make<PageObject>().second);
    element_ = PageObject::make<PageObject>().second;
}

Page::~Page() {
    // The window refers to the document, location and functions; the page's
    // own references go here, the plug-in's stay the plug-in's.
    for (const auto& name : windowImpl_->names()) windowImpl_->removeProperty(name);
}

// functions_ keeps a raw pointer, valid only while some reference keeps the function's NPObject
// alive; the window's property is one such reference until the page is destroyed or the property
// is replaced.
PageFunction& Page::addFunction(const std::string& name) {
    auto fn = PageObject::make<PageFunction>(name);
    windowImpl_->setProperty(name, fn.second);
    functions_[name] = fn.first;
    return *fn.first;
}

PageFunction* Page::function(const std::string& name) {
    auto it = functions_.find(name);
    return it == functions_.end() ? nullptr : it->second;
}

// Every script is recorded first, including those that fail. For "window.__FB_CALL_42 =
// function(delay, f, args, fname) {...}", digits is 17, end stops at the space after 42, and the
// helper is defined under "__FB_CALL_42".
bool Page::evaluate(const std::string& script, Value& result) {
    scripts_.push_back(script);
    // "window.__FB_CALL_<digits> = function(delay, f, args, fname)..."
    static const std::string head = "window.", name = "__FB_CALL_", tail = " = function(delay, f, args, fname)";
    if (script.compare(0, head.size() + name.size(), head + name) != 0) return false;
    const size_t digits = head.size() + name.size();
    const size_t end = script.find_first_not_of("0123456789", digits);
    // At least one digit is required, and the digits must be followed directly by the exact tail
    // text.
    if (end == std::string::npos || end == digits || script.compare(end, tail.size(), tail) != 0) return false;
    windowImpl_->defineCallHelper(script.substr(head.size(), end - head.size()));
    result = Value();
    return true;
}

namespace {

// Calls `entry` with the arguments lent as NPVariants and adopts its result.
template <typename Entry>
bool callWithArgs(const Values& args, Value& result, Entry entry) {
    // Borrowed variants neither copy strings nor retain objects, so args must stay unchanged for
    // the whole call.
    std::vector<NPVariant> borrowed;
    for (const auto& a : args) borrowed.push_back(a.borrow());
    NPVariant r;
    // A callee that answers without writing r leaves it Void, and adopt then yields undefined.
    r.type = VoidType;
    r.value.objectValue = nullptr;
    const bool ok = entry(borrowed.data(), static_cast<uint32_t>(borrowed.size()), &r);
    // The result is adopted even when the call failed, so whatever the callee left in r is
    // released rather than kept.
    result = Value::adopt(r);
    return ok;
}

}  // namespace

// A null object, a class-less one, or a class without invoke fails without calling anything.
bool callObject(rawnp::NPObject* obj, const std::string& method, const Values& args, Value& result) {
    if (!obj || !obj->_class || !obj->_class->invoke) return false;
    const NPIdentifier id = stringIdentifier(method);
    return callWithArgs(args, result, [&](const NPVariant* a, uint32_t n, NPVariant* r) {
        return obj->_class->invoke(obj, id, a, n, r);
    });
}

bool callObjectDefault(rawnp::NPObject* obj, const Values& args, Value& result) {
    if (!obj || !obj->_class || !obj->_class->invokeDefault) return false;
    return callWithArgs(args, result, [&](const NPVariant* a, uint32_t n, NPVariant* r) {
        return obj->_class->invokeDefault(obj, a, n, r);
    });
}

}  // namespace nphost
