/*
 * Keeps the browser side of the NPAPI runtime in one process-wide State: interned identifiers,
 * memory blocks handed to the plug-in and live NPObjects. Identifiers are created once per name or
 * integer and keep their address; any NPIdentifier is checked against the set of issued ones
 * before it is cast. Memory and object calls report misuse (foreign frees, NULL or dead objects,
 * counts at zero) to the problems list instead of failing hard, and tests can force allocations to
 * fail and count deallocations per class. The entries namespace exposes these helpers under their
 * NPN_ names, and only the problems list is guarded by the mutex.
 */
#include "PluginAuto/X11/host/np_runtime.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace nphost {
namespace {

// isString decides which of name and value is meaningful.
struct Identifier {
    bool isString;
    std::string name;
    int32_t value;
};

struct State {
    std::mutex mutex;  // problems may be reported from any thread
    std::map<std::string, std::unique_ptr<Identifier>> strings;
    std::map<int32_t, std::unique_ptr<Identifier>> ints;
    // Every identifier handed out, used to check that a pointer came from here before it is cast.
    std::set<const void*> identifiers;
    std::map<void*, uint32_t> blocks;
    // How many upcoming allocations still return null.
    int failAllocations = 0;
    std::set<const NPObject*> objects;
    // Counted per class when the last reference goes, kept after the object leaves the live set.
    std::map<const NPClass*, size_t> deallocated;
    std::vector<std::string> problems;
};

// Allocated and never deleted, so no destructor runs at process exit.
State& state() {
    static State* s = new State();  // lives as long as the process: plug-ins may call late
    return *s;
}

// A pointer not issued here yields null plus a problem; the callers turn null into false, an empty
// string or 0.
Identifier* asIdentifier(NPIdentifier id) {
    if (!state().identifiers.count(id)) {
        reportProblem("unknown identifier used");
        return nullptr;
    }
    return static_cast<Identifier*>(id);
}

}  // namespace

// operator[] creates an empty slot on first use; the same name then returns the same pointer, and
// resetRuntime never clears identifiers.
NPIdentifier stringIdentifier(const std::string& name) {
    auto& slot = state().strings[name];
    if (!slot) {
        slot.reset(new Identifier{true, name, 0});
        state().identifiers.insert(slot.get());
    }
    return slot.get();
}

NPIdentifier intIdentifier(int32_t value) {
    auto& slot = state().ints[value];
    if (!slot) {
        slot.reset(new Identifier{false, "", value});
        state().identifiers.insert(slot.get());
    }
    return slot.get();
}

bool isStringIdentifier(NPIdentifier id) {
    Identifier* i = asIdentifier(id);
    return i && i->isString;
}

std::string identifierText(NPIdentifier id) {
    Identifier* i = asIdentifier(id);
    return i && i->isString ? i->name : std::string();
}

int32_t identifierInt(NPIdentifier id) {
    Identifier* i = asIdentifier(id);
    return i && !i->isString ? i->value : 0;
}

// Size 0 is allocated as 1 byte so the result is a distinct non-null block, while the recorded
// size stays 0.
void* allocate(uint32_t size) {
    State& s = state();
    if (s.failAllocations > 0) {
        --s.failAllocations;
        return nullptr;
    }
    void* p = std::malloc(size ? size : 1);
    if (p) s.blocks[p] = size;
    return p;
}

// Null is ignored silently; a block not handed out by allocate is reported and left untouched.
void free(void* block) {
    if (!block) return;
    State& s = state();
    auto it = s.blocks.find(block);
    if (it == s.blocks.end()) {
        reportProblem("NPN_MemFree of memory the browser did not hand out");
        return;
    }
    s.blocks.erase(it);
    std::free(block);
}

size_t liveBlocks() { return state().blocks.size(); }
void failNextAllocations(int count) { state().failAllocations = count; }

// The class's allocate hook or a zeroed NPObject is used, and the host then sets the class and a
// count of 1 either way.
NPObject* createObject(NPP npp, NPClass* cls) {
    if (!cls) {
        reportProblem("NPN_CreateObject without a class");
        return nullptr;
    }
    NPObject* obj = cls->allocate ? cls->allocate(npp, cls) : static_cast<NPObject*>(std::calloc(1, sizeof(NPObject)));
    if (!obj) return nullptr;
    obj->_class = cls;
    obj->referenceCount = 1;
    state().objects.insert(obj);
    return obj;
}

NPObject* retainObject(NPObject* obj) {
    if (!obj) {
        reportProblem("NPN_RetainObject(NULL)");
        return nullptr;
    }
    // An object not in the live set is reported and returned with its count unchanged.
    if (!isLiveObject(obj)) {
        reportProblem("retain of an object that is not alive");
        return obj;
    }
    ++obj->referenceCount;
    return obj;
}

void releaseObject(NPObject* obj) {
    if (!obj) {
        reportProblem("NPN_ReleaseObject(NULL)");
        return;
    }
    if (!isLiveObject(obj)) {
        reportProblem("release of an object that is not alive");
        return;
    }
    if (obj->referenceCount == 0) {
        reportProblem("release of an object whose count is 0");
        return;
    }
    // At zero the object leaves the live set and is counted before the class's deallocate runs, so
    // the hook already sees it as dead.
    if (--obj->referenceCount > 0) return;
    State& s = state();
    s.objects.erase(obj);
    NPClass* cls = obj->_class;
    ++s.deallocated[cls];
    if (cls && cls->deallocate)
        cls->deallocate(obj);
    else
        std::free(obj);
}

bool isLiveObject(const NPObject* obj) { return state().objects.count(obj) != 0; }
size_t liveObjectCount() { return state().objects.size(); }

size_t deallocatedCount(const NPClass* cls) {
    auto it = state().deallocated.find(cls);
    return it == state().deallocated.end() ? 0 : it->second;
}

// A string value is freed through free, so it must come from allocate or it is reported as
// foreign.
void releaseVariant(NPVariant* v) {
    if (!v) return;
    if (v->type == StringType) {
        free(const_cast<char*>(v->value.stringValue.UTF8Characters));
    } else if (v->type == ObjectType) {
        releaseObject(v->value.objectValue);
    }
    v->type = VoidType;
    v->value.objectValue = nullptr;
}

std::vector<std::string> problems() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().problems;
}

void reportProblem(const std::string& text) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().problems.push_back(text);
}

// Forgets live objects without deallocating them and keeps identifiers, so NPIdentifiers issued
// earlier stay valid.
void resetRuntime() {
    State& s = state();
    for (auto& b : s.blocks) std::free(b.first);
    s.blocks.clear();
    s.failAllocations = 0;
    s.objects.clear();
    s.deallocated.clear();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.problems.clear();
}

namespace entries {
void* NPN_MemAlloc(uint32_t size) { return allocate(size); }
void NPN_MemFree(void* p) { free(p); }
uint32_t NPN_MemFlush(uint32_t) { return 0; }
NPIdentifier NPN_GetStringIdentifier(const char* name) {
    if (!name) {
        reportProblem("NPN_GetStringIdentifier(NULL)");
        return nullptr;
    }
    return stringIdentifier(name);
}
// Null names give null entries without a problem, unlike NPN_GetStringIdentifier.
void NPN_GetStringIdentifiers(const char** names, int32_t count, NPIdentifier* out) {
    for (int32_t i = 0; i < count; ++i) out[i] = names[i] ? stringIdentifier(names[i]) : nullptr;
}
NPIdentifier NPN_GetIntIdentifier(int32_t v) { return intIdentifier(v); }
bool NPN_IdentifierIsString(NPIdentifier id) { return isStringIdentifier(id); }
// The copy comes from allocate, so the plug-in frees it with NPN_MemFree; integer identifiers and
// forced allocation failures give null.
char* NPN_UTF8FromIdentifier(NPIdentifier id) {
    if (!isStringIdentifier(id)) return nullptr;
    const std::string name = identifierText(id);
    auto* copy = static_cast<char*>(allocate(static_cast<uint32_t>(name.size() + 1)));
    if (copy) std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}
int32_t NPN_IntFromIdentifier(NPIdentifier id) { return identifierInt(id); }
NPObject* NPN_CreateObject(NPP npp, NPClass* cls) { return createObject(npp, cls); }
NPObject* NPN_RetainObject(NPObject* obj) { return retainObject(obj); }
void NPN_ReleaseObject(NPObject* obj) { releaseObject(obj); }
void NPN_ReleaseVariantValue(NPVariant* v) { releaseVariant(v); }
}  // namespace entries

}  // namespace nphost
