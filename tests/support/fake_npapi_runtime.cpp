// The fake browser's runtime: values, objects and their references,
// identifiers, the memory ledger, the journal and the checks.
#include "support/fake_npapi_browser.h"
#include "support/fake_npapi_page.h"

#include <cstdlib>
#include <sstream>

namespace fakenp {

namespace {
FakeNpapiBrowser* currentBrowser = nullptr;

// Formats a pointer through the stream; labelOf uses it for objects that are no longer in the live
// index.
std::string addressText(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}
}  // namespace

// ---- Value -------------------------------------------------------------------

Value Value::null() {
    Value v;
    v.type = Null;
    return v;
}
Value Value::boolean(bool b) {
    Value v;
    v.type = Bool;
    v.b = b;
    return v;
}
Value Value::int32(int32_t i) {
    Value v;
    v.type = Int32;
    v.i = i;
    return v;
}
Value Value::number(double d) {
    Value v;
    v.type = Double;
    v.d = d;
    return v;
}
Value Value::string(const std::string& s) {
    Value v;
    v.type = String;
    v.s = s;
    return v;
}
// Adds a reference for the new Value, which its destructor gives back; adopt instead takes over a
// reference the caller already holds.
Value Value::object(void* obj) {
    FakeNpapiBrowser::current().retain(obj);
    return adopt(obj);
}
Value Value::adopt(void* obj) {
    Value v;
    v.type = Object;
    v.obj = obj;
    return v;
}

// Copying an object Value adds a reference, so each copy releases its own reference in its
// destructor.
Value::Value(const Value& other) : type(other.type), b(other.b), i(other.i), d(other.d), s(other.s), obj(other.obj) {
    if (type == Object) FakeNpapiBrowser::current().retain(obj);
}

// The source is left Void with no object, so its destructor releases nothing and the one reference
// moves with the value.
Value::Value(Value&& other) noexcept
    : type(other.type), b(other.b), i(other.i), d(other.d), s(std::move(other.s)), obj(other.obj) {
    other.type = Void;
    other.obj = nullptr;
}

// The argument is taken by value and swapped, so copy and move assignment share this body, and the
// old contents are released when `other` is destroyed.
Value& Value::operator=(Value other) noexcept {
    std::swap(type, other.type);
    std::swap(b, other.b);
    std::swap(i, other.i);
    std::swap(d, other.d);
    std::swap(s, other.s);
    std::swap(obj, other.obj);
    return *this;
}

Value::~Value() {
    if (type == Object) FakeNpapiBrowser::current().release(obj);
}

std::string Value::describe() const {
    std::ostringstream out;
    switch (type) {
        case Void: out << "undefined"; break;
        case Null: out << "null"; break;
        case Bool: out << "bool " << (b ? "true" : "false"); break;
        case Int32: out << "int32 " << i; break;
        case Double: out << "double " << d; break;
        case String: out << "string \"" << s << "\""; break;
        // A dead object prints through labelOf as its address rather than failing.
        case Object: out << "object " << FakeNpapiBrowser::current().labelOf(obj); break;
    }
    return out.str();
}

// ---- construction ---------------------------------------------------------------

FakeNpapiBrowser::FakeNpapiBrowser(uint16_t version, uint16_t tableSize) : mainThreadId(std::this_thread::get_id()) {
    // A second live browser aborts the process, since current() can name only one.
    if (currentBrowser) std::abort();  // one at a time
    // Set before the page objects are made, because Value::object below reaches the browser
    // through current().
    currentBrowser = this;
    fillTable(version, tableSize);
    PageClassEntries::fill(pageClassBytes);

    windowObject = makePage("window", PageKind::window);
    documentObject = makePage("document", PageKind::plain);
    locationObject = makePage("location", PageKind::plain);
    elementObject = makePage("element", PageKind::plain);
    setProperty(windowObject, "document", Value::object(documentObject));
    setProperty(windowObject, "location", Value::object(locationObject));
    setLocationHref("http://quillmark.com/install.html");
    // The window and element are the browser's; document and location live
    // as long as the window holds them.
    browserHeld = {windowObject, elementObject};
    // Drops the creation references of document and location, so they stay alive only through the
    // references held by the window's property values.
    release(documentObject);
    release(locationObject);
}

// Page objects are released first, while current() still answers, because releases reach the
// browser through it; blocks still in the ledger are freed afterwards.
FakeNpapiBrowser::~FakeNpapiBrowser() {
    tearDownPage();
    for (auto& block : ledger) std::free(block.first);
    currentBrowser = nullptr;
}

FakeNpapiBrowser& FakeNpapiBrowser::current() {
    if (!currentBrowser) std::abort();
    return *currentBrowser;
}

// Timers are cleared before the releases. The held list is swapped out, so it is already empty
// while deallocations run and a second call releases nothing.
void FakeNpapiBrowser::tearDownPage() {
    timers.clear();
    std::vector<void*> held;
    held.swap(browserHeld);
    for (void* obj : held) release(obj);
    windowObject = documentObject = elementObject = locationObject = nullptr;
}

// ---- journal and checks ---------------------------------------------------------

void FakeNpapiBrowser::record(const char* entry, bool anyThread) {
    // The thread is read before the lock is taken, so the entry names the caller; entries allowed
    // on any thread skip the main-thread check but are still journalled.
    const std::thread::id thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(journalMutex);
    calls.push_back(Call{entry, thread});
    if (!anyThread && thread != mainThreadId) faultList.push_back(std::string(entry) + " called off the main thread");
}

void FakeNpapiBrowser::fault(const std::string& what) {
    std::lock_guard<std::mutex> lock(journalMutex);
    faultList.push_back(what);
}

std::vector<FakeNpapiBrowser::Call> FakeNpapiBrowser::journal() const {
    std::lock_guard<std::mutex> lock(journalMutex);
    return calls;
}

// Counts the entries whose name matches exactly.
std::size_t FakeNpapiBrowser::callCount(const std::string& entry) const {
    std::lock_guard<std::mutex> lock(journalMutex);
    std::size_t n = 0;
    for (const Call& call : calls) n += call.entry == entry;
    return n;
}

void FakeNpapiBrowser::clearJournal() {
    std::lock_guard<std::mutex> lock(journalMutex);
    calls.clear();
}

std::vector<std::string> FakeNpapiBrowser::faults() const {
    std::lock_guard<std::mutex> lock(journalMutex);
    return faultList;
}

// Lists the faults first, then one line for each object still in the live index with its count,
// each dead plug-in object whose deallocation count is not one, each unfreed block with its size,
// and one line if asynchronous calls are still waiting; an empty result means none of these was
// found.
std::vector<std::string> FakeNpapiBrowser::leftovers() const {
    std::vector<std::string> found = faults();
    for (const auto& live : liveIndex) {
        const ObjectRecord& rec = objectRecords[live.second];
        found.push_back("object " + rec.label + " still alive with " + std::to_string(refCount(live.first)) +
                        " references");
    }
    for (const ObjectRecord& rec : objectRecords) {
        if (!rec.page && !rec.alive && rec.deallocations != 1)
            found.push_back("plug-in object deallocated " + std::to_string(rec.deallocations) + " times");
    }
    for (const auto& block : ledger)
        found.push_back("memory block of " + std::to_string(block.second) + " bytes never freed");
    if (pendingAsyncCalls() != 0) found.push_back("asynchronous calls never run");
    return found;
}

// ---- objects ----------------------------------------------------------------------

FakeNpapiBrowser::ObjectRecord* FakeNpapiBrowser::recordOf(void* obj) {
    // The live index maps only live objects to their place in objectRecords; records stay after
    // death, so a dead or unknown pointer gives null here.
    const auto found = liveIndex.find(obj);
    return found == liveIndex.end() ? nullptr : &objectRecords[found->second];
}

const FakeNpapiBrowser::ObjectRecord* FakeNpapiBrowser::recordOf(void* obj) const {
    const auto found = liveIndex.find(obj);
    return found == liveIndex.end() ? nullptr : &objectRecords[found->second];
}

bool FakeNpapiBrowser::alive(void* obj) const { return recordOf(obj) != nullptr; }

uint32_t FakeNpapiBrowser::refCount(void* obj) const {
    // The count lives in the object's own memory at kObjectRefCount; a dead object answers zero
    // without that memory being read.
    return alive(obj) ? rawGet<uint32_t>(obj, kObjectRefCount) : 0;
}

bool FakeNpapiBrowser::isPageObject(void* obj) const {
    const ObjectRecord* rec = recordOf(obj);
    return rec && rec->page;
}

std::size_t FakeNpapiBrowser::pluginObjectsMade() const {
    std::size_t n = 0;
    // Counts every plug-in record ever made, alive or dead, since records are never removed.
    for (const ObjectRecord& rec : objectRecords) n += !rec.page;
    return n;
}

std::size_t FakeNpapiBrowser::pluginObjectsDeallocated() const {
    std::size_t n = 0;
    for (const ObjectRecord& rec : objectRecords) n += !rec.page && !rec.alive;
    return n;
}

std::size_t FakeNpapiBrowser::liveObjects() const { return liveIndex.size(); }

std::string FakeNpapiBrowser::labelOf(void* obj) const {
    const ObjectRecord* rec = recordOf(obj);
    return rec ? rec->label : "<dead " + addressText(obj) + ">";
}

// Reports through fault, which changes the journal, hence the const_cast; callers skip their work
// when this answers false.
bool FakeNpapiBrowser::checkObject(void* obj, const char* entry) const {
    if (!obj) {
        const_cast<FakeNpapiBrowser*>(this)->fault(std::string(entry) + " on a NULL object");
        return false;
    }
    if (!alive(obj)) {
        const_cast<FakeNpapiBrowser*>(this)->fault(std::string(entry) + " on a deallocated object");
        return false;
    }
    return true;
}

void* FakeNpapiBrowser::createObject(void* npClass) {
    if (!npClass) {
        fault("createobject without a class");
        return nullptr;
    }
    // The allocate entry is read from the class bytes; without one the object is a zeroed block of
    // kObjectSize, which release frees with std::free when the class also has no deallocate entry.
    const auto allocateEntry =
        rawGet<void* (*)(void*, void*)>(npClass, static_cast<std::size_t>(ClassEntry::allocate));
    void* obj = allocateEntry ? allocateEntry(nppBytes, npClass) : std::calloc(1, kObjectSize);
    if (!obj) return nullptr;
    // As every browser does after allocate: the class and the creation
    // reference are set by the browser.
    rawSet<void*>(obj, kObjectClass, npClass);
    // Starts at one for the creator's reference; the next release deallocates the object unless
    // something has retained it.
    rawSet<uint32_t>(obj, kObjectRefCount, 1);
    // Objects of the page class belong to the browser and are labelled and counted apart from
    // plug-in objects.
    const bool page = npClass == pageClassBytes;
    // The current size is the index that the push_back below gives the new record.
    liveIndex[obj] = objectRecords.size();
    objectRecords.push_back(ObjectRecord{obj, page, true, 0, page ? "page object" : "plug-in object"});
    return obj;
}

void FakeNpapiBrowser::retain(void* obj) {
    if (!checkObject(obj, "retain")) return;
    rawSet<uint32_t>(obj, kObjectRefCount, rawGet<uint32_t>(obj, kObjectRefCount) + 1);
}

void FakeNpapiBrowser::release(void* obj) {
    if (!checkObject(obj, "release")) return;
    const uint32_t count = rawGet<uint32_t>(obj, kObjectRefCount);
    // A live object whose count is already zero is reported and left alone, rather than letting
    // the unsigned count wrap.
    if (count == 0) {
        fault("release of " + labelOf(obj) + " with no reference left");
        return;
    }
    rawSet<uint32_t>(obj, kObjectRefCount, count - 1);
    // Only the release that takes the count from one to zero deallocates; for example, a count of
    // 3 becomes 2 and the call returns.
    if (count > 1) return;

    // Synchronous deallocation, as browsers do: what it drops may release
    // further objects before this returns.
    ObjectRecord* rec = recordOf(obj);
    // The object is marked dead and dropped from the live index before its deallocation runs, so a
    // release of it from inside that deallocation is reported as on a deallocated object instead
    // of deallocating it twice.
    rec->alive = false;
    ++rec->deallocations;
    liveIndex.erase(obj);
    void* npClass = rawGet<void*>(obj, kObjectClass);
    if (npClass == pageClassBytes) {
        // Page objects are torn down by deallocatePage rather than through the class table.
        deallocatePage(obj);
        return;
    }
    const auto deallocateEntry =
        rawGet<void (*)(void*)>(npClass, static_cast<std::size_t>(ClassEntry::deallocate));
    // Without a deallocate entry, the block is freed the way the calloc in createObject made it.
    if (deallocateEntry)
        deallocateEntry(obj);
    else
        std::free(obj);
}

// ---- memory --------------------------------------------------------------------------

bool FakeNpapiBrowser::takeAllocationFailure() {
    // Each pending failure is used up by one call; for example, with 2 pending, the next two calls
    // answer true and the third answers false.
    if (allocationFailures <= 0) return false;
    --allocationFailures;
    return true;
}

void* FakeNpapiBrowser::allocate(uint32_t size) {
    // A zero size still takes one byte, so each call gets a distinct block that the ledger can
    // key; the ledger records the size asked for, zero included.
    void* block = std::malloc(size ? size : 1);
    ledger[block] = size;
    return block;
}

void FakeNpapiBrowser::free(void* block) {
    // A null block is ignored; a block not in the ledger is reported and not passed to std::free.
    if (!block) return;
    const auto found = ledger.find(block);
    if (found == ledger.end()) {
        fault("memfree of a block the browser never allocated");
        return;
    }
    ledger.erase(found);
    std::free(block);
}

// ---- identifiers -------------------------------------------------------------------

void* FakeNpapiBrowser::stringIdentifier(const std::string& name) {
    // The map slot is created on first lookup and filled only once, so a name always yields the
    // same pointer; the identifiers set records it for identifierKnown.
    std::unique_ptr<Identifier>& id = stringIds[name];
    if (!id) {
        id.reset(new Identifier{true, name, 0});
        identifiers.insert(id.get());
    }
    return id.get();
}

void* FakeNpapiBrowser::intIdentifier(int32_t value) {
    std::unique_ptr<Identifier>& id = intIds[value];
    if (!id) {
        id.reset(new Identifier{false, std::string(), value});
        identifiers.insert(id.get());
    }
    return id.get();
}

bool FakeNpapiBrowser::identifierKnown(void* identifier) const { return identifiers.count(identifier) != 0; }

// Integer identifiers are named by their decimal value; for example, 7 gives "7".
std::string FakeNpapiBrowser::identifierName(void* identifier) const {
    const Identifier* id = static_cast<const Identifier*>(identifier);
    return id->isString ? id->text : std::to_string(id->value);
}

bool FakeNpapiBrowser::identifierIsString(void* identifier) const {
    return static_cast<const Identifier*>(identifier)->isString;
}

int32_t FakeNpapiBrowser::identifierInt(void* identifier) const {
    return static_cast<const Identifier*>(identifier)->value;
}

// ---- raw variants ----------------------------------------------------------------------

Value FakeNpapiBrowser::fromRaw(const void* variant) const {
    // Reads the type tag and the payload at the offsets of the raw layout; the result holds its
    // own copy or reference, independent of the variant.
    const int32_t type = rawGet<int32_t>(variant, kVariantType);
    switch (type) {
        case Void: return Value();
        case Null: return Value::null();
        case Bool: return Value::boolean(rawGet<bool>(variant, kVariantValue));
        case Int32: return Value::int32(rawGet<int32_t>(variant, kVariantValue));
        case Double: return Value::number(rawGet<double>(variant, kVariantValue));
        case String: {
            const char* chars = rawGet<const char*>(variant, kVariantValue);
            const uint32_t length = rawGet<uint32_t>(variant, kVariantValue + kStringLength);
            // A null character pointer is accepted only with length zero, and then it gives the
            // empty string.
            if (!chars && length) {
                const_cast<FakeNpapiBrowser*>(this)->fault("string variant without characters");
                return Value();
            }
            return Value::string(std::string(chars ? chars : "", length));
        }
        case Object: {
            void* obj = rawGet<void*>(variant, kVariantValue);
            // A null or dead object gives a null Value after the fault; a live one gains a
            // reference for the result.
            if (!checkObject(obj, "object variant")) return Value::null();
            return Value::object(obj);
        }
        default:
            const_cast<FakeNpapiBrowser*>(this)->fault("variant of unknown type " + std::to_string(type));
            return Value();
    }
}

void FakeNpapiBrowser::toRaw(const Value& value, void* variant) {
    // The variant is zeroed first, so the bytes beyond the payload are zero for every type.
    std::memset(variant, 0, kVariantSize);
    rawSet<int32_t>(variant, kVariantType, value.type);
    switch (value.type) {
        case Void:
        case Null: break;
        case Bool: rawSet<bool>(variant, kVariantValue, value.b); break;
        case Int32: rawSet<int32_t>(variant, kVariantValue, value.i); break;
        case Double: rawSet<double>(variant, kVariantValue, value.d); break;
        case String: {
            // The copy includes the terminating NUL but the recorded length does not; for example,
            // "ab" takes a 3-byte ledger block and is stored with length 2.
            char* chars = static_cast<char*>(allocate(static_cast<uint32_t>(value.s.size() + 1)));
            std::memcpy(chars, value.s.c_str(), value.s.size() + 1);
            rawSet<char*>(variant, kVariantValue, chars);
            rawSet<uint32_t>(variant, kVariantValue + kStringLength, static_cast<uint32_t>(value.s.size()));
            break;
        }
        case Object:
            // The variant holds its own reference, which releaseRaw gives back.
            retain(value.obj);
            rawSet<void*>(variant, kVariantValue, value.obj);
            break;
    }
}

void FakeNpapiBrowser::releaseRaw(void* variant) {
    const int32_t type = rawGet<int32_t>(variant, kVariantType);
    // Undoes toRaw: the string block goes back through the ledger and the object reference is
    // released, then the variant is zeroed.
    if (type == String) free(rawGet<void*>(variant, kVariantValue));
    if (type == Object) release(rawGet<void*>(variant, kVariantValue));
    std::memset(variant, 0, kVariantSize);
}

std::vector<unsigned char> FakeNpapiBrowser::rawArgs(const std::vector<Value>& args) const {
    // Arguments are lent to the callee: strings point into the Values, and
    // objects carry no extra reference.
    std::vector<unsigned char> raw(args.size() * kVariantSize + 1);
    // The buffer is one byte longer than its variants, so it is never empty even with no
    // arguments; the Values must outlive it, because string variants point at their characters.
    for (std::size_t i = 0; i < args.size(); ++i) {
        unsigned char* v = raw.data() + i * kVariantSize;
        rawSet<int32_t>(v, kVariantType, args[i].type);
        switch (args[i].type) {
            case Bool: rawSet<bool>(v, kVariantValue, args[i].b); break;
            case Int32: rawSet<int32_t>(v, kVariantValue, args[i].i); break;
            case Double: rawSet<double>(v, kVariantValue, args[i].d); break;
            case String:
                rawSet<const char*>(v, kVariantValue, args[i].s.c_str());
                rawSet<uint32_t>(v, kVariantValue + kStringLength, static_cast<uint32_t>(args[i].s.size()));
                break;
            case Object: rawSet<void*>(v, kVariantValue, args[i].obj); break;
            default: break;
        }
    }
    return raw;
}

Value FakeNpapiBrowser::takeResult(void* rawResult) {
    // fromRaw takes its own copy or reference and releaseRaw then drops the variant's, so
    // ownership moves into the Value and the variant ends zeroed.
    Value v = fromRaw(rawResult);
    releaseRaw(rawResult);
    return v;
}

// ---- main-thread calls -------------------------------------------------------------------

void FakeNpapiBrowser::queueAsyncCall(void (*function)(void*), void* data) {
    {
        std::lock_guard<std::mutex> lock(asyncMutex);
        asyncCalls.emplace_back(function, data);
    }
    // Waiters are woken after the lock is released; waitForAsyncCalls rechecks the queue size
    // under the lock.
    asyncQueued.notify_all();
}

std::size_t FakeNpapiBrowser::drainAsyncCalls() {
    // Calls drained on another thread still run after the fault is recorded.
    if (std::this_thread::get_id() != mainThreadId) fault("asynchronous calls drained off the main thread");
    std::size_t ran = 0;
    for (;;) {
        std::pair<void (*)(void*), void*> call;
        {
            std::lock_guard<std::mutex> lock(asyncMutex);
            if (asyncCalls.empty()) return ran;
            // Each call is taken out under the lock and run without it, so a call may queue
            // further calls, and those run in this same drain before the count is returned.
            call = asyncCalls.front();
            asyncCalls.pop_front();
        }
        call.first(call.second);
        ++ran;
    }
}

std::size_t FakeNpapiBrowser::dropAsyncCalls() {
    std::deque<std::pair<void (*)(void*), void*>> dropped;
    std::lock_guard<std::mutex> lock(asyncMutex);
    // The queue is emptied under the lock; the dropped calls never run, and only their number is
    // returned.
    dropped.swap(asyncCalls);
    return dropped.size();
}

bool FakeNpapiBrowser::waitForAsyncCalls(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(asyncMutex);
    // Answers true once at least `count` calls are queued, including calls already waiting, or
    // false when the timeout passes first.
    return asyncQueued.wait_for(lock, timeout, [&] { return asyncCalls.size() >= count; });
}

std::size_t FakeNpapiBrowser::pendingAsyncCalls() const {
    std::lock_guard<std::mutex> lock(asyncMutex);
    return asyncCalls.size();
}

}  // namespace fakenp
