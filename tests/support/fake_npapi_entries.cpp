// The fake browser's functions (NPN_*), with the raw types of the C ABI, and
// the table they are written into by byte offset.
#include "support/fake_npapi_browser.h"

namespace fakenp {

namespace {

// Every entry finds its state through FakeNpapiBrowser::current(), so the table serves whichever
// single browser exists.
FakeNpapiBrowser& b() { return FakeNpapiBrowser::current(); }

// Used by the entries that take an identifier. An identifier the browser never handed out is
// logged as a fault, and the entry then answers false, 0 or NULL without using it.
bool knownId(void* id, const char* entry) {
    if (b().identifierKnown(id)) return true;
    b().fault(std::string(entry) + " with an unknown identifier");
    return false;
}

// A NULL url or target is stored as "". hasTarget keeps a NULL target apart from an empty one. The
// answer is whatever the test put in urlResult.
int16_t geturl(void*, const char* url, const char* target) {
    b().record("geturl");
    b().urlRequests.push_back({"geturl", url ? url : "", target != nullptr, target ? target : "", "", false, nullptr});
    return b().urlResult;
}
// This and the other entries that only journal return fixed answers that no test setting changes.
int16_t posturl(void*, const char*, const char*, uint32_t, const char*, unsigned char) {
    b().record("posturl");
    return 1;
}
int16_t requestread(void*, void*) {
    b().record("requestread");
    return 1;
}
int16_t newstream(void*, char*, const char*, void**) {
    b().record("newstream");
    return 1;
}
int32_t write(void*, void*, int32_t, void*) {
    b().record("write");
    return 0;
}
int16_t destroystream(void*, void*, int16_t) {
    b().record("destroystream");
    return 0;
}
void status(void*, const char*) { b().record("status"); }
const char* uagent(void*) {
    b().record("uagent");
    // The pointer stays valid only until the test changes userAgent.
    return b().userAgent.c_str();
}
void* memalloc(uint32_t size) {
    b().record("memalloc");
    // The injected failure is checked before allocating, so a failed call leaves nothing in the
    // ledger.
    if (b().takeAllocationFailure()) return nullptr;
    return b().allocate(size);
}
void memfree(void* block) {
    b().record("memfree");
    b().free(block);
}
uint32_t memflush(uint32_t) {
    b().record("memflush");
    return 0;
}
void reloadplugins(unsigned char) { b().record("reloadplugins"); }
void* getJavaEnv() {
    b().record("getJavaEnv");
    return nullptr;
}
void* getJavaPeer(void*) {
    b().record("getJavaPeer");
    return nullptr;
}
int16_t geturlnotify(void*, const char* url, const char* target, void* notifyData) {
    b().record("geturlnotify");
    b().urlRequests.push_back(
        {"geturlnotify", url ? url : "", target != nullptr, target ? target : "", "", false, notifyData});
    return b().urlResult;
}
int16_t posturlnotify(void*, const char* url, const char* target, uint32_t len, const char* buf, unsigned char file,
                      void* notifyData) {
    b().record("posturlnotify");
    // The body copies exactly len bytes, so zero bytes inside it survive. A NULL buf gives an
    // empty body whatever len says, and any non-zero file becomes true.
    b().urlRequests.push_back({"posturlnotify", url ? url : "", target != nullptr, target ? target : "",
                               std::string(buf ? buf : "", buf ? len : 0), file != 0, notifyData});
    return b().urlResult;
}
int16_t getvalue(void*, int32_t variable, void* value) {
    b().record("getvalue");
    if (variable == kVarWindowObject || variable == kVarElementObject) {
        // When switched off, the call still succeeds (0) and stores NULL rather than failing.
        void* obj = variable == kVarWindowObject ? (b().giveWindow ? b().window() : nullptr)
                                                 : (b().giveElement ? b().element() : nullptr);
        if (obj) b().retain(obj);  // handed over with one reference
        rawSet<void*>(value, 0, obj);
        return 0;
    }
    if (variable == kVarSupportsXEmbed) {
        rawSet<bool>(value, 0, b().supportsXEmbed);
        return 0;
    }
    if (variable == kVarToolkit) {
        rawSet<int32_t>(value, 0, 2);
        return 0;
    }
    // Any other variable answers 1 and leaves value untouched.
    return 1;
}
int16_t setvalue(void*, int32_t, void*) {
    b().record("setvalue");
    return 0;
}
void invalidaterect(void*, void*) { b().record("invalidaterect"); }
void invalidateregion(void*, void*) { b().record("invalidateregion"); }
void forceredraw(void*) { b().record("forceredraw"); }
void* getstringidentifier(const char* name) {
    b().record("getstringidentifier");
    // A NULL name is logged as a fault and interns nothing.
    if (!name) {
        b().fault("getstringidentifier of NULL");
        return nullptr;
    }
    return b().stringIdentifier(name);
}
void getstringidentifiers(const char** names, int32_t count, void** out) {
    b().record("getstringidentifiers");
    // Fills out[0] to out[count - 1] in order; a count of 0 or less writes nothing.
    for (int32_t i = 0; i < count; ++i) out[i] = b().stringIdentifier(names[i]);
}
void* getintidentifier(int32_t value) {
    b().record("getintidentifier");
    return b().intIdentifier(value);
}
bool identifierisstring(void* id) {
    b().record("identifierisstring");
    // An unknown identifier answers false after its fault. An integer identifier answers false
    // without one.
    return knownId(id, "identifierisstring") && b().identifierIsString(id);
}
char* utf8fromidentifier(void* id) {
    b().record("utf8fromidentifier");
    // Only string identifiers have text. An integer identifier answers NULL without a fault.
    if (!knownId(id, "utf8fromidentifier") || !b().identifierIsString(id)) return nullptr;
    const std::string name = b().identifierName(id);
    // The copy, with its terminator, comes from the ledger through allocate, so injected failures
    // never apply. It stays outstanding until the plug-in frees it with NPN_MemFree.
    char* text = static_cast<char*>(b().allocate(static_cast<uint32_t>(name.size() + 1)));
    std::memcpy(text, name.c_str(), name.size() + 1);
    return text;
}
int32_t intfromidentifier(void* id) {
    b().record("intfromidentifier");
    // A string identifier answers 0 without a fault.
    if (!knownId(id, "intfromidentifier") || b().identifierIsString(id)) return 0;
    return b().identifierInt(id);
}
void* createobject(void*, void* npClass) {
    b().record("createobject");
    return b().createObject(npClass);
}
void* retainobject(void* obj) {
    b().record("retainobject");
    b().retain(obj);
    // Answers the pointer it was given, whatever retain found.
    return obj;
}
void releaseobject(void* obj) {
    b().record("releaseobject");
    b().release(obj);
}
bool invoke(void*, void* obj, void* id, const void* args, uint32_t count, void* result) {
    b().record("invoke");
    // The checks short-circuit left to right: a bad object is the only fault reported, and the
    // identifier is not examined.
    return b().checkObject(obj, "invoke") && knownId(id, "invoke") && b().objectInvoke(obj, id, args, count, result);
}
bool invokeDefault(void*, void* obj, const void* args, uint32_t count, void* result) {
    b().record("invokeDefault");
    return b().checkObject(obj, "invokeDefault") && b().objectInvokeDefault(obj, args, count, result);
}
bool evaluate(void*, void* obj, void* script, void* result) {
    b().record("evaluate");
    // A NULL script answers false without a fault, unlike a bad object.
    if (!b().checkObject(obj, "evaluate") || !script) return false;
    const char* chars = rawGet<const char*>(script, 0);
    const uint32_t length = rawGet<uint32_t>(script, kStringLength);
    // The NPString is read as its characters at offset 0 and its length at kStringLength. The
    // length is honoured rather than a terminator, and NULL characters give an empty script.
    return b().evaluate(obj, std::string(chars ? chars : "", chars ? length : 0), result);
}
bool getproperty(void*, void* obj, void* id, void* result) {
    b().record("getproperty");
    return b().checkObject(obj, "getproperty") && knownId(id, "getproperty") && b().objectGetProperty(obj, id, result);
}
bool setproperty(void*, void* obj, void* id, const void* value) {
    b().record("setproperty");
    return b().checkObject(obj, "setproperty") && knownId(id, "setproperty") && b().objectSetProperty(obj, id, value);
}
bool removeproperty(void*, void* obj, void* id) {
    b().record("removeproperty");
    return b().checkObject(obj, "removeproperty") && knownId(id, "removeproperty") && b().objectRemoveProperty(obj, id);
}
bool hasproperty(void*, void* obj, void* id) {
    b().record("hasproperty");
    return b().checkObject(obj, "hasproperty") && knownId(id, "hasproperty") && b().objectHasProperty(obj, id);
}
bool hasmethod(void*, void* obj, void* id) {
    b().record("hasmethod");
    return b().checkObject(obj, "hasmethod") && knownId(id, "hasmethod") && b().objectHasMethod(obj, id);
}
void releasevariantvalue(void* variant) {
    b().record("releasevariantvalue");
    if (!variant) {
        b().fault("releasevariantvalue of NULL");
        return;
    }
    b().releaseRaw(variant);
}
void setexception(void* obj, const char* message) {
    b().record("setexception");
    // The object may be NULL and is stored as given. A NULL message is stored as "".
    b().exceptions.push_back({obj, message ? message : ""});
}
void pushpopupsenabledstate(void*, unsigned char) { b().record("pushpopupsenabledstate"); }
void poppopupsenabledstate(void*) { b().record("poppopupsenabledstate"); }
bool enumerate(void*, void* obj, void*** ids, uint32_t* count) {
    b().record("enumerate");
    return b().checkObject(obj, "enumerate") && b().objectEnumerate(obj, ids, count);
}
void pluginthreadasynccall(void*, void (*function)(void*), void* data) {
    // The only entry journaled with anyThread, so calling it off the main thread is not a fault.
    // The call waits in the queue until the main thread drains or drops it.
    b().record("pluginthreadasynccall", true);
    b().queueAsyncCall(function, data);
}
bool construct(void*, void* obj, const void* args, uint32_t count, void* result) {
    b().record("construct");
    return b().checkObject(obj, "construct") && b().objectConstruct(obj, args, count, result);
}
int16_t getvalueforurl(void*, int32_t variable, const char*, char** value, uint32_t* len) {
    b().record("getvalueforurl");
    // Only the proxy variable is served; others answer 1 with value and len untouched.
    if (variable != kUrlVarProxy) return 1;
    // A non-zero proxyResult is returned before anything is allocated, so value and len are left
    // untouched.
    if (b().proxyResult != 0) return b().proxyResult;
    const std::string& text = b().proxyText;
    // The block holds exactly the text's bytes, with no room for a terminator. The caller must use
    // len and free the block through NPN_MemFree.
    char* copy = static_cast<char*>(b().allocate(static_cast<uint32_t>(text.size())));
    std::memcpy(copy, text.data(), text.size());  // not zero-terminated
    *value = copy;
    *len = static_cast<uint32_t>(text.size());
    return 0;
}
int16_t setvalueforurl(void*, int32_t, const char*, const char*, uint32_t) {
    b().record("setvalueforurl");
    return 1;
}
int16_t getauthenticationinfo(void*, const char*, const char*, int32_t, const char*, const char*, char**, uint32_t*,
                              char**, uint32_t*) {
    b().record("getauthenticationinfo");
    return 1;
}
uint32_t scheduletimer(void*, uint32_t, unsigned char, void (*)(void*, uint32_t)) {
    b().record("scheduletimer");
    // No timer is ever scheduled; the answer 0 names none.
    return 0;
}
void unscheduletimer(void*, uint32_t) { b().record("unscheduletimer"); }
int16_t popupcontextmenu(void*, void*) {
    b().record("popupcontextmenu");
    return 1;
}
unsigned char convertpoint(void*, double, double, int32_t, double*, double*, int32_t) {
    b().record("convertpoint");
    return 0;
}
unsigned char handleevent(void*, void*, unsigned char) {
    b().record("handleevent");
    return 0;
}
unsigned char unfocusinstance(void*, int32_t) {
    b().record("unfocusinstance");
    return 0;
}
void urlredirectresponse(void*, void*, unsigned char) { b().record("urlredirectresponse"); }

// Entry i of the table, from 0.
const void* const kEntries[] = {
    reinterpret_cast<const void*>(&geturl),
    reinterpret_cast<const void*>(&posturl),
    reinterpret_cast<const void*>(&requestread),
    reinterpret_cast<const void*>(&newstream),
    reinterpret_cast<const void*>(&write),
    reinterpret_cast<const void*>(&destroystream),
    reinterpret_cast<const void*>(&status),
    reinterpret_cast<const void*>(&uagent),
    reinterpret_cast<const void*>(&memalloc),
    reinterpret_cast<const void*>(&memfree),
    reinterpret_cast<const void*>(&memflush),
    reinterpret_cast<const void*>(&reloadplugins),
    reinterpret_cast<const void*>(&getJavaEnv),
    reinterpret_cast<const void*>(&getJavaPeer),
    reinterpret_cast<const void*>(&geturlnotify),
    reinterpret_cast<const void*>(&posturlnotify),
    reinterpret_cast<const void*>(&getvalue),
    reinterpret_cast<const void*>(&setvalue),
    reinterpret_cast<const void*>(&invalidaterect),
    reinterpret_cast<const void*>(&invalidateregion),
    reinterpret_cast<const void*>(&forceredraw),
    reinterpret_cast<const void*>(&getstringidentifier),
    reinterpret_cast<const void*>(&getstringidentifiers),
    reinterpret_cast<const void*>(&getintidentifier),
    reinterpret_cast<const void*>(&identifierisstring),
    reinterpret_cast<const void*>(&utf8fromidentifier),
    reinterpret_cast<const void*>(&intfromidentifier),
    reinterpret_cast<const void*>(&createobject),
    reinterpret_cast<const void*>(&retainobject),
    reinterpret_cast<const void*>(&releaseobject),
    reinterpret_cast<const void*>(&invoke),
    reinterpret_cast<const void*>(&invokeDefault),
    reinterpret_cast<const void*>(&evaluate),
    reinterpret_cast<const void*>(&getproperty),
    reinterpret_cast<const void*>(&setproperty),
    reinterpret_cast<const void*>(&removeproperty),
    reinterpret_cast<const void*>(&hasproperty),
    reinterpret_cast<const void*>(&hasmethod),
    reinterpret_cast<const void*>(&releasevariantvalue),
    reinterpret_cast<const void*>(&setexception),
    reinterpret_cast<const void*>(&pushpopupsenabledstate),
    reinterpret_cast<const void*>(&poppopupsenabledstate),
    reinterpret_cast<const void*>(&enumerate),
    reinterpret_cast<const void*>(&pluginthreadasynccall),
    reinterpret_cast<const void*>(&construct),
    reinterpret_cast<const void*>(&getvalueforurl),
    reinterpret_cast<const void*>(&setvalueforurl),
    reinterpret_cast<const void*>(&getauthenticationinfo),
    reinterpret_cast<const void*>(&scheduletimer),
    reinterpret_cast<const void*>(&unscheduletimer),
    reinterpret_cast<const void*>(&popupcontextmenu),
    reinterpret_cast<const void*>(&convertpoint),
    reinterpret_cast<const void*>(&handleevent),
    reinterpret_cast<const void*>(&unfocusinstance),
    reinterpret_cast<const void*>(&urlredirectresponse),
};
// Keeps the array in step with the layout, one function per entry in offset order. Adding or
// removing a function without the layout fails the build.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 55, "entries 0 to 54; 55-57 stay empty");

}  // namespace

void FakeNpapiBrowser::fillTable(uint16_t version, uint16_t size) {
    // The buffer is always the full table size and zeroed, so any entry left out reads as NULL.
    tableBytes.assign(kBrowserTableSize, 0);
    // Size and version go in as 16-bit values at bytes 0 and 2. The size is written as given even
    // when it is smaller than the buffer.
    rawSet<uint16_t>(tableBytes.data(), 0, size);
    rawSet<uint16_t>(tableBytes.data(), 2, version);
    // Entry i is written only when its whole 8-byte pointer lies within size. For example, an
    // entry at offset 200 is filled only when size is at least 208.
    for (std::size_t i = 0; i < sizeof(kEntries) / sizeof(kEntries[0]); ++i) {
        // An older browser's table ends at its size: nothing lies beyond.
        if (browserEntryOffset(i) + 8 <= size) rawSet<const void*>(tableBytes.data(), browserEntryOffset(i), kEntries[i]);
    }
}

}  // namespace fakenp
