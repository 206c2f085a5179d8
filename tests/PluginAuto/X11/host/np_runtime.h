#pragma once
// The browser side of NPAPI's object, identifier and memory functions, as the
// test host offers them to a plug-in: interned identifiers, a ledger of
// NPN_MemAlloc blocks (with an injectable failure), and reference-counted
// NPObjects whose misuse (release of an unknown or dead object, a count going
// below zero) is recorded as a problem instead of crashing the test.
//
// Process-wide, like a browser's; the host's main thread only, except where
// noted. The NPN_* functions below are the entries the host puts into its
// browser table.
#include "PluginAuto/X11/host/raw_npapi.h"

#include <cstddef>
#include <string>
#include <vector>

namespace nphost {

using namespace rawnp;

// Identifiers.
NPIdentifier stringIdentifier(const std::string& name);
NPIdentifier intIdentifier(int32_t value);
bool isStringIdentifier(NPIdentifier id);
std::string identifierText(NPIdentifier id);  // "" for an integer identifier
int32_t identifierInt(NPIdentifier id);        // 0 for a string identifier

// Memory. Blocks from allocate() are counted until free().
void* allocate(uint32_t size);
void free(void* block);
size_t liveBlocks();
// The next `count` allocations fail (answer null).
void failNextAllocations(int count);

// Objects.
NPObject* createObject(NPP npp, NPClass* cls);
NPObject* retainObject(NPObject* obj);
void releaseObject(NPObject* obj);
bool isLiveObject(const NPObject* obj);
size_t liveObjectCount();
size_t deallocatedCount(const NPClass* cls);  // objects of this class deallocated so far

// Variants owned by the browser side: strings in allocate() memory.
void releaseVariant(NPVariant* v);

// Misuse seen so far ("release of a dead object", ...), and a way to add
// problems found elsewhere (an NPN call from a wrong thread).
std::vector<std::string> problems();
void reportProblem(const std::string& text);

// Forgets every identifier-independent count (ledger, objects, problems);
// for a new host in the same process.
void resetRuntime();

// The table entries.
namespace entries {
void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* p);
uint32_t NPN_MemFlush(uint32_t);
NPIdentifier NPN_GetStringIdentifier(const char* name);
void NPN_GetStringIdentifiers(const char** names, int32_t count, NPIdentifier* out);
NPIdentifier NPN_GetIntIdentifier(int32_t v);
bool NPN_IdentifierIsString(NPIdentifier id);
char* NPN_UTF8FromIdentifier(NPIdentifier id);
int32_t NPN_IntFromIdentifier(NPIdentifier id);
NPObject* NPN_CreateObject(NPP npp, NPClass* cls);
NPObject* NPN_RetainObject(NPObject* obj);
void NPN_ReleaseObject(NPObject* obj);
void NPN_ReleaseVariantValue(NPVariant* v);
}  // namespace entries

}  // namespace nphost
