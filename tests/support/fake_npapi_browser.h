#pragma once
// An NPAPI browser inside the test process, for testing the binding against
// the browser's side of NPAPI without a real browser.
//
// The browser's function table is filled by raw byte offset (see
// fake_npapi_layout.h), never through the binding's declarations. Behind it:
// - a journal of every browser call and the thread that made it; every call
//   but NPN_PluginThreadAsyncCall made off the main thread is a fault;
// - script objects with reference counts, deallocated synchronously when the
//   count reaches 0 (the plug-in's through their class); NULL objects,
//   over-releases and use after deallocation are faults;
// - interned string and integer identifiers;
// - a ledger of NPN_MemAlloc blocks, with injectable failures; freeing a
//   block that is not in it is a fault;
// - a page: a window with "document", "location" (with "href"), "Object" and
//   "Array", the plug-in's element, plain objects, arrays with "push", and
//   functions that record their calls;
// - NPN_Evaluate that understands the page call helper's definition and
//   defines it on the window; the helper records a timer, and runTimers
//   plays the page's setTimeout;
// - NPN_PluginThreadAsyncCall as a queue that the main thread drains (or
//   drops).
//
// One browser at a time (the browser's functions find it through a process
// global). The main thread is the thread that made it. Objects made by the
// test through make* are held by the browser until tearDownPage.
//
// A test ends with tearDownPage and an empty leftovers(): no faults, no
// object left alive, each plug-in object deallocated exactly once, an empty
// ledger and no asynchronous call left unrun.
#include "support/fake_npapi_layout.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakenp {

class FakeNpapiBrowser;

// A script value on the browser's side; an object value holds one reference.
class Value {
public:
    Value() = default;
    static Value null();
    static Value boolean(bool b);
    static Value int32(int32_t i);
    static Value number(double d);
    static Value string(const std::string& s);
    // Takes a new reference on the object.
    static Value object(void* obj);
    // Takes over a reference the caller already holds.
    static Value adopt(void* obj);

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(Value other) noexcept;
    ~Value();

    VariantType type = Void;
    bool b = false;
    int32_t i = 0;
    double d = 0;
    std::string s;
    void* obj = nullptr;

    bool isObject() const { return type == Object; }
    // For failure messages: "int32 7", "string \"x\"", "object window".
    std::string describe() const;
};

class FakeNpapiBrowser {
public:
    // A table of the given version and size in bytes (entries beyond size
    // are left out, as in an older browser's shorter table).
    explicit FakeNpapiBrowser(uint16_t version = 27, uint16_t tableSize = kBrowserTableSize);
    ~FakeNpapiBrowser();
    FakeNpapiBrowser(const FakeNpapiBrowser&) = delete;
    FakeNpapiBrowser& operator=(const FakeNpapiBrowser&) = delete;

    static FakeNpapiBrowser& current();

    // The table to hand to the plug-in as its NPNetscapeFuncs.
    void* table() { return tableBytes.data(); }
    // The instance (NPP) of the page.
    void* npp() { return nppBytes; }
    std::thread::id mainThread() const { return mainThreadId; }

    // --- journal and faults -------------------------------------------------
    struct Call {
        std::string entry;
        std::thread::id thread;
    };
    std::vector<Call> journal() const;
    std::size_t callCount(const std::string& entry) const;
    void clearJournal();
    std::vector<std::string> faults() const;
    // What a finished test must not leave behind; empty when all is well.
    std::vector<std::string> leftovers() const;

    // --- objects --------------------------------------------------------------
    bool alive(void* obj) const;
    uint32_t refCount(void* obj) const;
    bool isPageObject(void* obj) const;
    // Plug-in objects (made through NPN_CreateObject) made and deallocated.
    std::size_t pluginObjectsMade() const;
    std::size_t pluginObjectsDeallocated() const;
    std::size_t liveObjects() const;

    // --- memory ----------------------------------------------------------------
    std::size_t outstandingBlocks() const { return ledger.size(); }
    // The next `count` NPN_MemAlloc calls answer NULL.
    void failAllocations(int count) { allocationFailures = count; }

    // --- identifiers -----------------------------------------------------------
    void* stringIdentifier(const std::string& name);
    void* intIdentifier(int32_t value);

    // --- the page --------------------------------------------------------------
    // Answers NPNVWindowNPObject / NPNVPluginElementNPObject with these, or
    // NULL when switched off.
    bool giveWindow = true;
    bool giveElement = true;
    // NPNVSupportsXEmbedBool's answer.
    bool supportsXEmbed = true;
    void* window() { return windowObject; }
    void* document() { return documentObject; }
    void* element() { return elementObject; }
    void setLocationHref(const std::string& href);

    typedef std::function<bool(const std::vector<Value>& args, Value& result)> Behaviour;
    void* makeObject(const std::string& label);
    void* makeArray(const std::vector<Value>& elements);
    // A page function; without a behaviour it answers true and undefined.
    void* makeFunction(const std::string& label, Behaviour behaviour = Behaviour());
    // Calls of a page function, in order (as method or as function).
    std::vector<std::vector<Value>> callsOf(void* function) const;
    // Page reads and writes of this name on obj fail (the page throws).
    void refuse(void* obj, const std::string& name);

    void setProperty(void* obj, const std::string& name, const Value& value);
    // Undefined when the object has no such property.
    Value property(void* obj, const std::string& name) const;
    bool hasOwnProperty(void* obj, const std::string& name) const;
    void removeProperty(void* obj, const std::string& name);
    std::vector<Value> arrayElements(void* array) const;
    std::string labelOf(void* obj) const;

    // Drops the browser's own references (window, element, objects made by
    // the test, timers not run); the page's objects then go, and with them
    // the references they held.
    void tearDownPage();

    // --- scripts and timers -----------------------------------------------------
    std::vector<std::string> evaluatedScripts;
    bool failEvaluate = false;
    // Scripts run without effect (the page keeps no call helper).
    bool ignoreScripts = false;
    struct Timer {
        int32_t delay;
        Value function;
        std::vector<Value> args;
        std::string method;  // with four helper arguments
        std::size_t argumentCount;
    };
    const std::vector<Timer>& pendingTimers() const { return timers; }
    // Runs the timers set so far, oldest first; returns how many ran.
    std::size_t runTimers();

    // --- main-thread calls ------------------------------------------------------
    std::size_t drainAsyncCalls();
    // Forgets the calls queued so far without running them, as browsers do
    // with the calls of an instance that has been destroyed.
    std::size_t dropAsyncCalls();
    bool waitForAsyncCalls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::size_t pendingAsyncCalls() const;

    // --- exceptions, URLs, values --------------------------------------------
    struct Exception {
        void* object;
        std::string message;
    };
    std::vector<Exception> exceptions;
    // NPN_Enumerate on page objects fails (leaving junk in its outputs).
    bool failEnumerate = false;

    struct UrlRequest {
        std::string entry;  // "geturlnotify", "posturlnotify", "geturl"
        std::string url;
        bool hasTarget;
        std::string target;
        std::string body;
        bool file;
        void* notifyData;
    };
    std::vector<UrlRequest> urlRequests;
    int16_t urlResult = 0;

    // NPN_GetValueForURL(NPNURLVProxy): the text (not zero-terminated) and
    // the error code.
    std::string proxyText = "DIRECT";
    int16_t proxyResult = 0;
    std::string userAgent = "Mozilla/5.0 (X11; Linux x86_64) Fake";

    // --- the page scripting an object (the plug-in's through its class) -------
    bool scriptHasMethod(void* obj, const std::string& name);
    bool scriptHasProperty(void* obj, void* identifier);
    bool scriptGet(void* obj, void* identifier, Value& result);
    bool scriptSet(void* obj, void* identifier, const Value& value);
    bool scriptRemove(void* obj, void* identifier);
    bool scriptCall(void* obj, const std::string& name, const std::vector<Value>& args, Value& result);
    // obj's invoke entry with the name, as a browser calls a method it was
    // told exists.
    bool scriptInvoke(void* obj, const std::string& name, const std::vector<Value>& args, Value& result);
    bool scriptCallDefault(void* obj, const std::vector<Value>& args, Value& result);
    bool scriptConstruct(void* obj, const std::vector<Value>& args, Value& result);
    bool scriptEnumerate(void* obj, std::vector<std::string>& names);
    void scriptInvalidate(void* obj);
    // Convenience: by name.
    bool scriptGet(void* obj, const std::string& name, Value& result) {
        return scriptGet(obj, stringIdentifier(name), result);
    }
    bool scriptHasProperty(void* obj, const std::string& name) {
        return scriptHasProperty(obj, stringIdentifier(name));
    }
    bool scriptSet(void* obj, const std::string& name, const Value& value) {
        return scriptSet(obj, stringIdentifier(name), value);
    }

    // ---- used by the browser's entries and page class (fake_npapi_*.cpp) ----
    void record(const char* entry, bool anyThread = false);
    void fault(const std::string& what);
    bool checkObject(void* obj, const char* entry) const;
    void retain(void* obj);
    void release(void* obj);
    void* createObject(void* npClass);
    // A ledger block (the browser's own allocations never fail).
    void* allocate(uint32_t size);
    // Whether this NPN_MemAlloc is one of the failures asked for.
    bool takeAllocationFailure();
    void free(void* block);
    bool identifierKnown(void* identifier) const;
    // The property name an identifier stands for (integers as decimal text).
    std::string identifierName(void* identifier) const;
    bool identifierIsString(void* identifier) const;
    int32_t identifierInt(void* identifier) const;
    Value fromRaw(const void* variant) const;
    // Hands the value over in a variant the receiver owns (strings from the
    // ledger, objects with a new reference).
    void toRaw(const Value& value, void* variant);
    void releaseRaw(void* variant);
    void queueAsyncCall(void (*function)(void*), void* data);

    // Dispatch of the object operations: page objects are served here,
    // others through their class entries.
    bool objectHasMethod(void* obj, void* id);
    bool objectInvoke(void* obj, void* id, const void* args, uint32_t count, void* result);
    bool objectInvokeDefault(void* obj, const void* args, uint32_t count, void* result);
    bool objectHasProperty(void* obj, void* id);
    bool objectGetProperty(void* obj, void* id, void* result);
    bool objectSetProperty(void* obj, void* id, const void* value);
    bool objectRemoveProperty(void* obj, void* id);
    bool objectEnumerate(void* obj, void*** ids, uint32_t* count);
    bool objectConstruct(void* obj, const void* args, uint32_t count, void* result);
    bool evaluate(void* obj, const std::string& script, void* result);
    void* pageClass() { return pageClassBytes; }

    struct PageData;

private:
    struct ObjectRecord {
        void* address;
        bool page;
        bool alive;
        int deallocations;
        std::string label;
    };
    struct Identifier {
        bool isString;
        std::string text;
        int32_t value;
    };

    void fillTable(uint16_t version, uint16_t size);
    ObjectRecord* recordOf(void* obj);
    const ObjectRecord* recordOf(void* obj) const;
    void* makePage(const std::string& label, int kind);
    PageData* pageData(void* obj) const;
    void deallocatePage(void* obj);
    friend struct PageClassEntries;
    friend struct PageAccess;
    // A page function called with this value and these args.
    bool callPageFunction(void* function, void* thisObject, const std::vector<Value>& args, Value& result);
    // obj[name](args), as the page's script engine does it.
    bool callMember(void* obj, const std::string& name, const std::vector<Value>& args, Value& result);
    bool classCall(void* obj, ClassEntry entry) const;
    std::vector<unsigned char> rawArgs(const std::vector<Value>& args) const;
    Value takeResult(void* rawResult);
    bool helperCall(const std::vector<Value>& args, Value& result);

    std::vector<unsigned char> tableBytes;
    alignas(8) unsigned char nppBytes[kNppSize] = {};
    alignas(8) unsigned char pageClassBytes[kClassSize] = {};
    std::thread::id mainThreadId;

    mutable std::mutex journalMutex;  // journal and faults
    std::vector<Call> calls;
    std::vector<std::string> faultList;

    std::map<void*, std::size_t> liveIndex;  // address -> objectRecords index
    std::vector<ObjectRecord> objectRecords;
    std::map<void*, std::unique_ptr<PageData>> pages;
    std::vector<void*> browserHeld;  // references the browser holds for the page

    std::map<void*, uint32_t> ledger;
    int allocationFailures = 0;

    std::map<std::string, std::unique_ptr<Identifier>> stringIds;
    std::map<int32_t, std::unique_ptr<Identifier>> intIds;
    std::set<void*> identifiers;

    void* windowObject = nullptr;
    void* documentObject = nullptr;
    void* elementObject = nullptr;
    void* locationObject = nullptr;
    std::vector<Timer> timers;
    int32_t lastTimer = 0;

    mutable std::mutex asyncMutex;
    std::condition_variable asyncQueued;
    std::deque<std::pair<void (*)(void*), void*>> asyncCalls;
};

}  // namespace fakenp
