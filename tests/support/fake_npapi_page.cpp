// The fake browser's page: its objects, the class that serves them, the
// dispatch of object operations, scripts with the page call helper, timers,
// and the page's own scripting of objects.
#include "support/fake_npapi_page.h"

#include <cstdlib>

namespace fakenp {

// Linear search over the property list, returning the first entry whose name matches; the list
// keeps insertion order, which is the order pageEnumerate reports names in, and a null return
// means the name is not an own named property.
Value* FakeNpapiBrowser::PageData::find(const std::string& name) {
    for (auto& property : properties) {
        if (property.first == name) return &property.second;
    }
    return nullptr;
}

namespace {

// Accepts only one to nine decimal digits, so std::stoul never overflows (the largest, 999999999,
// fits easily); "", "-1", "1.5" and "1234567890" are rejected, while "007" is taken as index 7.
bool parseIndex(const std::string& name, std::size_t& index) {
    if (name.empty() || name.size() > 9) return false;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
    }
    index = static_cast<std::size_t>(std::stoul(name));
    return true;
}

// Converts count raw variants laid out back to back, variant i starting at i * kVariantSize bytes,
// e.g. the third at byte 48; a count of zero yields an empty vector without touching args.
std::vector<Value> argsFromRaw(const FakeNpapiBrowser& browser, const void* args, uint32_t count) {
    std::vector<Value> values;
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(browser.fromRaw(static_cast<const unsigned char*>(args) + i * kVariantSize));
    return values;
}

// Builds the exact text of the call helper for a given id; evaluate regenerates this string and
// compares it whole, so any change here must stay identical on both sides or the helper is never
// installed.
std::string callHelperScript(const std::string& id) {
    return "window.__FB_CALL_" + id +
           " = function(delay, f, args, fname) {   if (arguments.length == 3)       return setTimeout(function() "
           "{ f.apply(null, args); }, delay);   else       return setTimeout(function() { f[fname].apply(f, "
           "args); }, delay);};";
}

}  // namespace

// ---- the page class ------------------------------------------------------------------

namespace {

FakeNpapiBrowser::PageData* dataOf(void* obj);

bool pageHasMethod(void* obj, void* id);
bool pageInvoke(void* obj, void* id, const void* args, uint32_t count, void* result);
bool pageInvokeDefault(void* obj, const void* args, uint32_t count, void* result);
bool pageHasProperty(void* obj, void* id);
bool pageGetProperty(void* obj, void* id, void* result);
bool pageSetProperty(void* obj, void* id, const void* value);
bool pageRemoveProperty(void* obj, void* id);
bool pageEnumerate(void* obj, void*** ids, uint32_t* count);
bool pageConstruct(void* obj, const void* args, uint32_t count, void* result);
void pageInvalidate(void*) {}

}  // namespace

// Writes an NPClass of struct version 3 so that classCall lets enumerate and construct through;
// allocate and deallocate are not written, so those slots keep whatever the buffer already held.
void PageClassEntries::fill(unsigned char* c) {
    rawSet<uint32_t>(c, 0, 3);
    rawSet(c, static_cast<std::size_t>(ClassEntry::invalidate), &pageInvalidate);
    rawSet(c, static_cast<std::size_t>(ClassEntry::hasMethod), &pageHasMethod);
    rawSet(c, static_cast<std::size_t>(ClassEntry::invoke), &pageInvoke);
    rawSet(c, static_cast<std::size_t>(ClassEntry::invokeDefault), &pageInvokeDefault);
    rawSet(c, static_cast<std::size_t>(ClassEntry::hasProperty), &pageHasProperty);
    rawSet(c, static_cast<std::size_t>(ClassEntry::getProperty), &pageGetProperty);
    rawSet(c, static_cast<std::size_t>(ClassEntry::setProperty), &pageSetProperty);
    rawSet(c, static_cast<std::size_t>(ClassEntry::removeProperty), &pageRemoveProperty);
    rawSet(c, static_cast<std::size_t>(ClassEntry::enumerate), &pageEnumerate);
    rawSet(c, static_cast<std::size_t>(ClassEntry::construct), &pageConstruct);
}

// ---- page objects ---------------------------------------------------------------------

void* FakeNpapiBrowser::makePage(const std::string& label, int kind) {
    // The object gets both a browser record and a PageData entry under the same pointer; the label
    // is stored on both so either lookup can name it.
    void* obj = createObject(pageClassBytes);
    objectRecords[liveIndex[obj]].label = label;
    std::unique_ptr<PageData>& data = pages[obj];
    data.reset(new PageData);
    data->label = label;
    data->kind = kind;
    return obj;
}

// Returns null for any object that is not a page object, which is how isPageFunction and callsOf
// tell plug-in objects apart.
FakeNpapiBrowser::PageData* FakeNpapiBrowser::pageData(void* obj) const {
    const auto found = pages.find(obj);
    return found == pages.end() ? nullptr : found->second.get();
}

// The PageData is moved out and the map entry erased before it is destroyed, so releases it
// triggers that reach other page objects or this map never see a half-torn entry.
void FakeNpapiBrowser::deallocatePage(void* obj) {
    std::unique_ptr<PageData> data;
    const auto found = pages.find(obj);
    if (found != pages.end()) {
        data = std::move(found->second);
        pages.erase(found);
    }
    data.reset();  // releases what the object held, which may cascade
    // Runs whether or not the object had page data, releasing the object's own storage last.
    std::free(obj);
}

// Each make* helper also pushes the object onto browserHeld, the browser's own holdings, unlike
// the objects pageInvoke creates for Object and Array.
void* FakeNpapiBrowser::makeObject(const std::string& label) {
    void* obj = makePage(label, PageKind::plain);
    browserHeld.push_back(obj);
    return obj;
}

void* FakeNpapiBrowser::makeArray(const std::vector<Value>& elements) {
    void* obj = makePage("array", PageKind::array);
    pageData(obj)->elements = elements;
    browserHeld.push_back(obj);
    return obj;
}

void* FakeNpapiBrowser::makeFunction(const std::string& label, Behaviour behaviour) {
    void* obj = makePage(label, PageKind::function);
    pageData(obj)->behaviour = std::move(behaviour);
    browserHeld.push_back(obj);
    return obj;
}

// A non-page object yields an empty list rather than failing; each entry is one call's arguments
// in call order.
std::vector<std::vector<Value>> FakeNpapiBrowser::callsOf(void* function) const {
    const PageData* data = pageData(function);
    return data ? data->calls : std::vector<std::vector<Value>>();
}

// Refused names make pageInvoke, pageGetProperty, pageSetProperty and pageRemoveProperty fail for
// that object; obj must be a page object, as pageData is dereferenced unchecked.
void FakeNpapiBrowser::refuse(void* obj, const std::string& name) { pageData(obj)->refused.insert(name); }

// On arrays a numeric name writes an element, growing the vector if needed: with two elements,
// setting "5" resizes to six and leaves slots 2 to 4 as default Values; other names replace an
// existing entry or are appended.
void FakeNpapiBrowser::setProperty(void* obj, const std::string& name, const Value& value) {
    PageData* data = pageData(obj);
    std::size_t index;
    if (data->kind == PageKind::array && parseIndex(name, index)) {
        if (index >= data->elements.size()) data->elements.resize(index + 1);
        data->elements[index] = value;
        return;
    }
    if (Value* existing = data->find(name)) {
        *existing = value;
        return;
    }
    data->properties.emplace_back(name, value);
}

// Arrays answer "length" and in-range indices from elements, and an out-of-range index gives a
// default Value; names that are not indices fall through to the named properties, so arrays can
// carry those too.
Value FakeNpapiBrowser::property(void* obj, const std::string& name) const {
    PageData* data = pageData(obj);
    std::size_t index;
    if (data->kind == PageKind::array) {
        if (name == "length") return Value::int32(static_cast<int32_t>(data->elements.size()));
        if (parseIndex(name, index)) return index < data->elements.size() ? data->elements[index] : Value();
    }
    const Value* found = data->find(name);
    return found ? *found : Value();
}

// For arrays "length" always exists and an index exists only below the element count, so with
// three elements "2" is true and "3" is false.
bool FakeNpapiBrowser::hasOwnProperty(void* obj, const std::string& name) const {
    PageData* data = pageData(obj);
    std::size_t index;
    if (data->kind == PageKind::array && (name == "length" || (parseIndex(name, index) && index < data->elements.size())))
        return true;
    return data->find(name) != nullptr;
}

// Removing a name that is absent is a no-op; only named properties are removed, never array
// elements.
void FakeNpapiBrowser::removeProperty(void* obj, const std::string& name) {
    PageData* data = pageData(obj);
    for (auto it = data->properties.begin(); it != data->properties.end(); ++it) {
        if (it->first == name) {
            Value dropped = std::move(it->second);
            data->properties.erase(it);
            return;  // dropped goes here, after the list is consistent
        }
    }
}

// Returns a copy, so callers such as helperCall keep their arguments even if the array changes
// later.
std::vector<Value> FakeNpapiBrowser::arrayElements(void* array) const { return pageData(array)->elements; }

void FakeNpapiBrowser::setLocationHref(const std::string& href) {
    setProperty(locationObject, "href", Value::string(href));
}

// The arguments are recorded before dispatch, so callsOf sees calls that fail and calls to call
// helpers too; the self pointer is not used.
bool FakeNpapiBrowser::callPageFunction(void* function, void*, const std::vector<Value>& args, Value& result) {
    PageData* data = pageData(function);
    if (!data || data->kind != PageKind::function) return false;
    data->calls.push_back(args);
    if (data->isCallHelper) return helperCall(args, result);
    // Copy: the behaviour may drop the function's last reference.
    const Behaviour behaviour = data->behaviour;
    // A function with no behaviour succeeds and returns a default Value.
    if (!behaviour) {
        result = Value();
        return true;
    }
    return behaviour(args, result);
}

// ---- the page class entries --------------------------------------------------------------

struct PageAccess {
    // Each static member reaches the browser through FakeNpapiBrowser::current(), so these calls
    // act on whichever browser is current at call time.
    static FakeNpapiBrowser::PageData* data(void* obj) {
        FakeNpapiBrowser& b = FakeNpapiBrowser::current();
        return b.pageData(obj);
    }
    static bool call(void* fn, void* self, const std::vector<Value>& args, Value& result) {
        return FakeNpapiBrowser::current().callPageFunction(fn, self, args, result);
    }
    static void* make(const std::string& label, int kind) { return FakeNpapiBrowser::current().makePage(label, kind); }
};

namespace {

FakeNpapiBrowser::PageData* dataOf(void* obj) { return PageAccess::data(obj); }

FakeNpapiBrowser& browser() { return FakeNpapiBrowser::current(); }

// Non-object values are never callable; a page object counts only if its kind is function.
bool isPageFunction(const Value& v) {
    if (!v.isObject()) return false;
    FakeNpapiBrowser::PageData* d = dataOf(v.obj);
    return !d || d->kind == PageKind::function;  // a plug-in object may be callable too
}

// Window objects answer Object and Array, arrays answer push, and otherwise a name is a method
// only if its property holds something isPageFunction accepts.
bool pageHasMethod(void* obj, void* id) {
    FakeNpapiBrowser::PageData* data = dataOf(obj);
    const std::string name = browser().identifierName(id);
    if (data->kind == PageKind::window && (name == "Object" || name == "Array")) return true;
    if (data->kind == PageKind::array && name == "push") return true;
    const Value* found = data->find(name);
    return found && isPageFunction(*found);
}

// Refused names fail before the arguments are converted; on any failure result is left unwritten,
// which checkUntouched relies on.
bool pageInvoke(void* obj, void* id, const void* rawArgs, uint32_t count, void* result) {
    FakeNpapiBrowser::PageData* data = dataOf(obj);
    const std::string name = browser().identifierName(id);
    if (data->refused.count(name)) return false;
    const std::vector<Value> args = argsFromRaw(browser(), rawArgs, count);
    Value value;
    bool ok = false;
    if (data->kind == PageKind::window && name == "Object") {
        value = Value::adopt(PageAccess::make("object", PageKind::plain));
        ok = true;
    } else if (data->kind == PageKind::window && name == "Array") {
        value = Value::adopt(PageAccess::make("array", PageKind::array));
        ok = true;
    } else if (data->kind == PageKind::array && name == "push") {
        // Appends every argument in order and returns the new length, e.g. pushing two values onto
        // a three-element array gives 5.
        for (const Value& arg : args) data->elements.push_back(arg);
        value = Value::int32(static_cast<int32_t>(data->elements.size()));
        ok = true;
    } else if (const Value* found = data->find(name)) {
        const Value member = *found;  // kept: the call may replace the property
        // A page function runs directly with obj as self; any other object goes through
        // scriptCallDefault; a non-object member leaves ok false.
        if (member.isObject() && browser().isPageObject(member.obj)) {
            ok = PageAccess::call(member.obj, obj, args, value);
        } else if (member.isObject()) {
            ok = browser().scriptCallDefault(member.obj, args, value);
        }
    }
    if (ok) browser().toRaw(value, result);
    return ok;
}

// Only page functions succeed, as callPageFunction refuses every other kind, so invoking a plain
// object or array as a function fails.
bool pageInvokeDefault(void* obj, const void* rawArgs, uint32_t count, void* result) {
    const std::vector<Value> args = argsFromRaw(browser(), rawArgs, count);
    Value value;
    if (!PageAccess::call(obj, nullptr, args, value)) return false;
    browser().toRaw(value, result);
    return true;
}

// No refused check here, unlike the get, set and remove entries.
bool pageHasProperty(void* obj, void* id) { return browser().hasOwnProperty(obj, browser().identifierName(id)); }

bool pageGetProperty(void* obj, void* id, void* result) {
    const std::string name = browser().identifierName(id);
    if (dataOf(obj)->refused.count(name)) return false;
    browser().toRaw(browser().property(obj, name), result);
    return true;
}

bool pageSetProperty(void* obj, void* id, const void* value) {
    const std::string name = browser().identifierName(id);
    if (dataOf(obj)->refused.count(name)) return false;
    browser().setProperty(obj, name, browser().fromRaw(value));
    return true;
}

bool pageRemoveProperty(void* obj, void* id) {
    const std::string name = browser().identifierName(id);
    if (dataOf(obj)->refused.count(name)) return false;
    browser().removeProperty(obj, name);
    return true;
}

// With failEnumerate set, the outputs are overwritten before returning false, so a caller that
// reads them after failure is caught.
bool pageEnumerate(void* obj, void*** ids, uint32_t* count) {
    if (browser().failEnumerate) {
        // What a failing browser may leave behind: nothing a caller may use.
        *ids = reinterpret_cast<void**>(0x10);
        *count = 5;
        return false;
    }
    FakeNpapiBrowser::PageData* data = dataOf(obj);
    std::vector<void*> names;
    // Array indices come first, then named properties in insertion order: a two-element array with
    // property "x" gives ids 0, 1, "x" and count 3.
    if (data->kind == PageKind::array) {
        for (std::size_t i = 0; i < data->elements.size(); ++i)
            names.push_back(browser().intIdentifier(static_cast<int32_t>(i)));
    }
    for (const auto& property : data->properties) names.push_back(browser().stringIdentifier(property.first));
    // The id array comes from the browser's allocate, and scriptEnumerate hands it to free; with
    // no names this asks for zero bytes.
    void** array = static_cast<void**>(browser().allocate(static_cast<uint32_t>(names.size() * sizeof(void*))));
    for (std::size_t i = 0; i < names.size(); ++i) array[i] = names[i];
    *ids = array;
    *count = static_cast<uint32_t>(names.size());
    return true;
}

// Construction behaves like a default call, so only page functions construct.
bool pageConstruct(void* obj, const void* rawArgs, uint32_t count, void* result) {
    return pageInvokeDefault(obj, rawArgs, count, result);
}

}  // namespace

// ---- dispatch through the object's class ---------------------------------------------------

bool FakeNpapiBrowser::classCall(void* obj, ClassEntry entry) const {
    // A null class pointer means nothing may be dispatched; enumerate needs struct version 2 and
    // construct version 3 before their slots are even read.
    void* npClass = rawGet<void*>(obj, kObjectClass);
    if (!npClass) return false;
    const uint32_t version = rawGet<uint32_t>(npClass, 0);
    if (entry == ClassEntry::enumerate && version < 2) return false;
    if (entry == ClassEntry::construct && version < 3) return false;
    // A slot that is present but null also counts as absent, so the object* wrappers return false
    // without calling.
    return rawGet<void*>(npClass, static_cast<std::size_t>(entry)) != nullptr;
}

// Reads the function pointer without any checks; every caller runs classCall first, which
// guarantees a class, a sufficient version and a non-null entry.
template <typename Fn>
static Fn entryOf(void* obj, ClassEntry entry) {
    return rawGet<Fn>(rawGet<void*>(obj, kObjectClass), static_cast<std::size_t>(entry));
}

bool FakeNpapiBrowser::objectHasMethod(void* obj, void* id) {
    if (!classCall(obj, ClassEntry::hasMethod)) return false;
    return entryOf<bool (*)(void*, void*)>(obj, ClassEntry::hasMethod)(obj, id);
}

bool FakeNpapiBrowser::objectInvoke(void* obj, void* id, const void* args, uint32_t count, void* result) {
    if (!classCall(obj, ClassEntry::invoke)) return false;
    return entryOf<bool (*)(void*, void*, const void*, uint32_t, void*)>(obj, ClassEntry::invoke)(obj, id, args, count,
                                                                                                  result);
}

bool FakeNpapiBrowser::objectInvokeDefault(void* obj, const void* args, uint32_t count, void* result) {
    if (!classCall(obj, ClassEntry::invokeDefault)) return false;
    return entryOf<bool (*)(void*, const void*, uint32_t, void*)>(obj, ClassEntry::invokeDefault)(obj, args, count,
                                                                                                  result);
}

bool FakeNpapiBrowser::objectHasProperty(void* obj, void* id) {
    if (!classCall(obj, ClassEntry::hasProperty)) return false;
    return entryOf<bool (*)(void*, void*)>(obj, ClassEntry::hasProperty)(obj, id);
}

bool FakeNpapiBrowser::objectGetProperty(void* obj, void* id, void* result) {
    if (!classCall(obj, ClassEntry::getProperty)) return false;
    return entryOf<bool (*)(void*, void*, void*)>(obj, ClassEntry::getProperty)(obj, id, result);
}

bool FakeNpapiBrowser::objectSetProperty(void* obj, void* id, const void* value) {
    if (!classCall(obj, ClassEntry::setProperty)) return false;
    return entryOf<bool (*)(void*, void*, const void*)>(obj, ClassEntry::setProperty)(obj, id, value);
}

bool FakeNpapiBrowser::objectRemoveProperty(void* obj, void* id) {
    if (!classCall(obj, ClassEntry::removeProperty)) return false;
    return entryOf<bool (*)(void*, void*)>(obj, ClassEntry::removeProperty)(obj, id);
}

bool FakeNpapiBrowser::objectEnumerate(void* obj, void*** ids, uint32_t* count) {
    if (!classCall(obj, ClassEntry::enumerate)) return false;
    return entryOf<bool (*)(void*, void***, uint32_t*)>(obj, ClassEntry::enumerate)(obj, ids, count);
}

bool FakeNpapiBrowser::objectConstruct(void* obj, const void* args, uint32_t count, void* result) {
    if (!classCall(obj, ClassEntry::construct)) return false;
    return entryOf<bool (*)(void*, const void*, uint32_t, void*)>(obj, ClassEntry::construct)(obj, args, count,
                                                                                              result);
}

// ---- scripts, the call helper and timers ----------------------------------------------------

bool FakeNpapiBrowser::evaluate(void*, const std::string& script, void* result) {
    // Every script is recorded, even when evaluation is set to fail.
    evaluatedScripts.push_back(script);
    if (failEvaluate) return false;
    const std::string prefix = "window.__FB_CALL_";
    // Only an exact call-helper script installs a helper: the digits after the prefix form the id,
    // so "window.__FB_CALL_12 = …" gives "12", and the whole script must equal
    // callHelperScript("12"); anything else only yields a void result.
    if (!ignoreScripts && script.compare(0, prefix.size(), prefix) == 0) {
        std::size_t end = prefix.size();
        while (end < script.size() && script[end] >= '0' && script[end] <= '9') ++end;
        const std::string id = script.substr(prefix.size(), end - prefix.size());
        if (!id.empty() && script == callHelperScript(id)) {
            void* helper = makePage("__FB_CALL_" + id, PageKind::function);
            pageData(helper)->isCallHelper = true;
            setProperty(windowObject, "__FB_CALL_" + id, Value::adopt(helper));
        }
    }
    toRaw(Value(), result);
    return true;
}

// Mirrors the helper script: delay, function, argument array, and for four arguments a method
// name; it schedules a timer and returns its number instead of calling anything.
bool FakeNpapiBrowser::helperCall(const std::vector<Value>& args, Value& result) {
    if (args.size() != 3 && args.size() != 4) return false;
    Timer timer;
    // A double delay is truncated, so 2.9 becomes 2.
    timer.delay = args[0].type == Int32 ? args[0].i : static_cast<int32_t>(args[0].d);
    timer.function = args[1];
    // Arguments are taken only from a page object; any other third value leaves the timer with no
    // arguments.
    if (args[2].isObject() && isPageObject(args[2].obj)) timer.args = arrayElements(args[2].obj);
    if (args.size() == 4) timer.method = args[3].s;
    timer.argumentCount = args.size();
    timers.push_back(timer);
    // Timer numbers increase by one per helper call, the first being one more than the starting
    // lastTimer.
    result = Value::int32(++lastTimer);
    return true;
}

// The queue is swapped out first, so timers scheduled by the callbacks wait for the next runTimers
// call instead of running in this pass.
std::size_t FakeNpapiBrowser::runTimers() {
    std::vector<Timer> due;
    due.swap(timers);
    for (const Timer& timer : due) {
        Value ignored;
        if (!timer.function.isObject()) continue;
        // Three arguments call the function itself; four call the named member on it through
        // callMember, as the helper script does.
        if (timer.argumentCount == 3)
            scriptCallDefault(timer.function.obj, timer.args, ignored);
        else
            callMember(timer.function.obj, timer.method, timer.args, ignored);
    }
    // Counts every timer taken from the queue, including those skipped because their function was
    // not an object.
    return due.size();
}

// ---- the page scripting an object -------------------------------------------------------------

bool FakeNpapiBrowser::scriptHasMethod(void* obj, const std::string& name) {
    return objectHasMethod(obj, stringIdentifier(name));
}

bool FakeNpapiBrowser::scriptHasProperty(void* obj, void* id) { return objectHasProperty(obj, id); }

namespace {
// Callers zero-fill the result buffer, so a type other than Void after a failed entry means the
// entry wrote a result anyway; that result is reported and released.
void checkUntouched(FakeNpapiBrowser& b, void* raw, const char* what) {
    if (rawGet<int32_t>(raw, kVariantType) != Void) {
        b.fault(std::string(what) + " failed but left a result");
        b.releaseRaw(raw);
    }
}
}  // namespace

bool FakeNpapiBrowser::scriptGet(void* obj, void* id, Value& result) {
    // Zero-filled so the type reads Void unless getProperty writes a result.
    alignas(8) unsigned char raw[kVariantSize] = {};
    if (!objectGetProperty(obj, id, raw)) {
        checkUntouched(*this, raw, "getProperty");
        return false;
    }
    result = takeResult(raw);
    return true;
}

// The raw buffer holds one variant built from lent, which must outlive the call.
bool FakeNpapiBrowser::scriptSet(void* obj, void* id, const Value& value) {
    const std::vector<Value> lent{value};  // the raw form points into it
    const std::vector<unsigned char> raw = rawArgs(lent);
    return objectSetProperty(obj, id, raw.data());
}

bool FakeNpapiBrowser::scriptRemove(void* obj, void* id) { return objectRemoveProperty(obj, id); }

bool FakeNpapiBrowser::scriptCallDefault(void* obj, const std::vector<Value>& args, Value& result) {
    // Page objects bypass their class table and run directly; only plug-in objects go through
    // invokeDefault.
    if (isPageObject(obj)) return callPageFunction(obj, nullptr, args, result);
    const std::vector<unsigned char> raw = rawArgs(args);
    alignas(8) unsigned char out[kVariantSize] = {};
    if (!objectInvokeDefault(obj, raw.data(), static_cast<uint32_t>(args.size()), out)) {
        checkUntouched(*this, out, "invokeDefault");
        return false;
    }
    result = takeResult(out);
    return true;
}

bool FakeNpapiBrowser::callMember(void* obj, const std::string& name, const std::vector<Value>& args, Value& result) {
    void* id = stringIdentifier(name);
    const std::vector<unsigned char> raw = rawArgs(args);
    alignas(8) unsigned char out[kVariantSize] = {};
    // A member that hasMethod admits is invoked; otherwise it is read as a property and called,
    // and a missing property, failed read or non-object value makes the call fail.
    if (objectHasMethod(obj, id)) {
        if (!objectInvoke(obj, id, raw.data(), static_cast<uint32_t>(args.size()), out)) {
            checkUntouched(*this, out, "invoke");
            return false;
        }
        result = takeResult(out);
        return true;
    }
    // Not a method: read the member and call what it holds, as a script
    // engine does with obj[name](...).
    Value member;
    if (!objectHasProperty(obj, id) || !scriptGet(obj, id, member) || !member.isObject()) return false;
    return scriptCallDefault(member.obj, args, result);
}

// Unlike scriptCall, hasMethod is not consulted and there is no property fallback: invoke is
// called directly.
bool FakeNpapiBrowser::scriptInvoke(void* obj, const std::string& name, const std::vector<Value>& args,
                                    Value& result) {
    const std::vector<unsigned char> raw = rawArgs(args);
    alignas(8) unsigned char out[kVariantSize] = {};
    if (!objectInvoke(obj, stringIdentifier(name), raw.data(), static_cast<uint32_t>(args.size()), out)) {
        checkUntouched(*this, out, "invoke");
        return false;
    }
    result = takeResult(out);
    return true;
}

bool FakeNpapiBrowser::scriptCall(void* obj, const std::string& name, const std::vector<Value>& args, Value& result) {
    return callMember(obj, name, args, result);
}

bool FakeNpapiBrowser::scriptConstruct(void* obj, const std::vector<Value>& args, Value& result) {
    const std::vector<unsigned char> raw = rawArgs(args);
    alignas(8) unsigned char out[kVariantSize] = {};
    if (!objectConstruct(obj, raw.data(), static_cast<uint32_t>(args.size()), out)) {
        checkUntouched(*this, out, "construct");
        return false;
    }
    result = takeResult(out);
    return true;
}

// On failure ids and count are not read, since a failing enumerate may leave unusable values in
// them.
bool FakeNpapiBrowser::scriptEnumerate(void* obj, std::vector<std::string>& names) {
    void** ids = nullptr;
    uint32_t count = 0;
    if (!objectEnumerate(obj, &ids, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Unknown identifiers are reported and skipped, while the known ones are still returned.
        if (!identifierKnown(ids[i])) {
            fault("enumerate gave an unknown identifier");
            continue;
        }
        names.push_back(identifierName(ids[i]));
    }
    // The id array is freed on every successful enumerate, even when it holds no ids.
    free(ids);
    return true;
}

// Invalidate has no version gate and is called only if the class has a non-null entry; page
// objects register an empty one.
void FakeNpapiBrowser::scriptInvalidate(void* obj) {
    if (classCall(obj, ClassEntry::invalidate)) entryOf<void (*)(void*)>(obj, ClassEntry::invalidate)(obj);
}

}  // namespace fakenp
