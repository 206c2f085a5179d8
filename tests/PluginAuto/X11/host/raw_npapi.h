/*
 * Declares the NPAPI records, constants and the two function tables of Linux x86-64, and pins
 * every size and offset that matters with static_asserts. Both tables are plain byte arrays with a
 * 16-bit size at byte 0, a 16-bit version at byte 2, and entry i at byte 8 + 8i. setTableHeader
 * and setEntry write them, and tableSize, tableVersion and getEntry read them, always through
 * memcpy, so the buffer needs no particular alignment or type. getEntry checks the table's own
 * size field, so a short header hides every entry past it. The function-pointer aliases give each
 * entry its type where it is read.
 */
#pragma once
// NPAPI as the test host and the fixture plug-in see it: the records and the
// two function tables of Linux x86-64, declared here from the published byte
// layout, independently of the binding's own declarations, so that a wrong
// offset on either side shows up as a failing test rather than agreeing with
// itself. The function tables are raw byte blocks: entries are written and
// read at their byte offsets.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rawnp {

using NPError = int16_t;
using NPReason = int16_t;
using NPBool = unsigned char;
using NPIdentifier = void*;

// ndata is the host's slot (test_host.cpp stores the HostInstance there) and pdata is left to the
// plug-in. The host finds an instance by comparing NPP addresses, so an NPP_t must stay at one
// address while its instance lives.
struct NPP_t {
    void* pdata;
    void* ndata;
};
using NPP = NPP_t*;

// end and lastmodified, two uint32_t, share one 8-byte slot at 24, which puts notifyData at 32 and
// headers at 40 for 48 bytes in all.
struct NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    uint32_t end;
    uint32_t lastmodified;
    void* notifyData;
    const char* headers;
};

// offset and length fill the first 8 bytes, so next lands at 8 with no padding and the record is
// 16 bytes.
struct NPByteRange {
    int32_t offset;
    uint32_t length;
    NPByteRange* next;
};
static_assert(sizeof(NPByteRange) == 16);

// Field order is top, left, bottom, right, so a full 300x200 window is {0, 0, 200, 300}; sizes
// above 65535 wrap when stored.
struct NPRect {
    uint16_t top, left, bottom, right;
};

// The 8-byte clipRect sits at 24 after width and height; type at 40 is padded out to 48 bytes.
struct NPWindow {
    void* window;
    int32_t x, y;
    uint32_t width, height;
    NPRect clipRect;
    void* ws_info;
    int32_t type;
};

// Four bytes of padding follow type so that display is 8-aligned at 8; colormap is an 8-byte
// unsigned long at 24, and depth at 32 is padded to 40.
struct NPSetWindowCallbackStruct {
    int32_t type;
    void* display;  // Display*
    void* visual;   // Visual*
    unsigned long colormap;
    unsigned int depth;
};

// The byte count is carried apart from the pointer, so readers use UTF8Length rather than looking
// for a terminator.
struct NPString {
    const char* UTF8Characters;
    uint32_t UTF8Length;
};

struct NPObject;

// type selects the live union member. The union starts at 8 because of its double and pointer
// members, and NPString makes it 16 bytes wide, for 24 in all.
struct NPVariant {
    int32_t type;
    union {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
};

struct NPClass;
// _class comes first so any object's class table is reached through its first pointer;
// referenceCount follows at 8.
struct NPObject {
    NPClass* _class;
    uint32_t referenceCount;
};

// structVersion is padded to 8, and each pointer takes 8 bytes, so member k counted from allocate
// sits at 8 + 8k: invoke (k=4) at 40, getProperty (k=7) at 64, construct (k=11) at 96, with 104
// bytes in all.
struct NPClass {
    uint32_t structVersion;
    NPObject* (*allocate)(NPP, NPClass*);
    void (*deallocate)(NPObject*);
    void (*invalidate)(NPObject*);
    bool (*hasMethod)(NPObject*, NPIdentifier);
    bool (*invoke)(NPObject*, NPIdentifier, const NPVariant*, uint32_t, NPVariant*);
    bool (*invokeDefault)(NPObject*, const NPVariant*, uint32_t, NPVariant*);
    bool (*hasProperty)(NPObject*, NPIdentifier);
    bool (*getProperty)(NPObject*, NPIdentifier, NPVariant*);
    bool (*setProperty)(NPObject*, NPIdentifier, const NPVariant*);
    bool (*removeProperty)(NPObject*, NPIdentifier);
    bool (*enumerate)(NPObject*, NPIdentifier**, uint32_t*);
    bool (*construct)(NPObject*, const NPVariant*, uint32_t, NPVariant*);
};

// These asserts make a layout that drifts from the byte layout above fail to compile rather than
// fail at run time.
static_assert(sizeof(NPP_t) == 16);
static_assert(sizeof(NPStream) == 48 && offsetof(NPStream, url) == 16 && offsetof(NPStream, end) == 24 &&
              offsetof(NPStream, notifyData) == 32 && offsetof(NPStream, headers) == 40);
static_assert(sizeof(NPWindow) == 48 && offsetof(NPWindow, x) == 8 && offsetof(NPWindow, width) == 16 &&
              offsetof(NPWindow, clipRect) == 24 && offsetof(NPWindow, ws_info) == 32 &&
              offsetof(NPWindow, type) == 40);
static_assert(sizeof(NPSetWindowCallbackStruct) == 40 && offsetof(NPSetWindowCallbackStruct, display) == 8 &&
              offsetof(NPSetWindowCallbackStruct, colormap) == 24 && offsetof(NPSetWindowCallbackStruct, depth) == 32);
static_assert(sizeof(NPString) == 16 && offsetof(NPString, UTF8Length) == 8);
static_assert(sizeof(NPVariant) == 24 && offsetof(NPVariant, value) == 8);
static_assert(sizeof(NPObject) == 16 && offsetof(NPObject, referenceCount) == 8);
static_assert(sizeof(NPClass) == 104 && offsetof(NPClass, invoke) == 40 && offsetof(NPClass, getProperty) == 64 &&
              offsetof(NPClass, enumerate) == 88 && offsetof(NPClass, construct) == 96);

// Values of NPVariant::type; VoidType is 0, so a zeroed variant reads as void.
enum : int32_t { VoidType = 0, NullType = 1, BoolType = 2, Int32Type = 3, DoubleType = 4, StringType = 5, ObjectType = 6 };

// NPError numbers as they travel across the tables; results are compared against these directly.
constexpr NPError NO_ERROR = 0, GENERIC_ERROR = 1, INVALID_INSTANCE_ERROR = 2, INVALID_FUNCTABLE_ERROR = 3,
                  OUT_OF_MEMORY_ERROR = 5, INVALID_URL = 10, STREAM_NOT_SEEKABLE = 13;
constexpr NPReason RES_DONE = 0, RES_NETWORK_ERR = 1, RES_USER_BREAK = 2;
// Stream types, as a plug-in stores them through NPP_NewStream's stype pointer.
constexpr uint16_t NORMAL = 1, SEEK = 2, ASFILE = 3, ASFILEONLY = 4;  // stream types
constexpr uint16_t EMBED = 1, FULL = 2;                              // instance modes

// OR-ed into two variable numbers below, so NPNVToolkit and NPPVpluginScriptableInstance differ
// from the bare numbers 13 and 10; a comparison against the bare number would not match them.
constexpr int32_t ABI_MASK = 0x10000000;
// Browser variables (NPNVariable).
enum : int32_t {
    NPNVxDisplay = 1,
    NPNVnetscapeWindow = 3,
    NPNVjavascriptEnabledBool = 4,
    NPNVToolkit = 13 | ABI_MASK,
    NPNVSupportsXEmbedBool = 14,
    NPNVWindowNPObject = 15,
    NPNVPluginElementNPObject = 16,
    NPNVSupportsWindowless = 17,
};
// The value given for NPNVToolkit.
constexpr int32_t NPNVGtk2 = 2;
// Plug-in variables (NPPVariable).
enum : int32_t {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2,
    NPPVpluginWindowBool = 3,
    NPPVpluginTransparentBool = 4,
    NPPVpluginScriptableInstance = 10 | ABI_MASK,
    NPPVpluginNeedsXEmbed = 14,
    NPPVpluginScriptableNPObject = 15,
};

// The browser's table NPNetscapeFuncs: size @0, version @2, entry i at 8 + 8i.
namespace npn {
// 472 bytes is the 8-byte header plus 58 slots (entry(58) = 8 + 464). Only slots 0 to 49 are
// named, and the rest stay zero.
constexpr size_t kTableBytes = 472;
// Slot i: skip the 8-byte header (size, version, padding), then 8 bytes per pointer.
constexpr size_t entry(size_t i) { return 8 + 8 * i; }
constexpr size_t geturl = entry(0), posturl = entry(1), requestread = entry(2), newstream = entry(3),
                 write = entry(4), destroystream = entry(5), status = entry(6), uagent = entry(7),
                 memalloc = entry(8), memfree = entry(9), memflush = entry(10), reloadplugins = entry(11),
                 getJavaEnv = entry(12), getJavaPeer = entry(13), geturlnotify = entry(14),
                 posturlnotify = entry(15), getvalue = entry(16), setvalue = entry(17),
                 invalidaterect = entry(18), invalidateregion = entry(19), forceredraw = entry(20),
                 getstringidentifier = entry(21), getstringidentifiers = entry(22), getintidentifier = entry(23),
                 identifierisstring = entry(24), utf8fromidentifier = entry(25), intfromidentifier = entry(26),
                 createobject = entry(27), retainobject = entry(28), releaseobject = entry(29),
                 invoke = entry(30), invokeDefault = entry(31), evaluate = entry(32), getproperty = entry(33),
                 setproperty = entry(34), removeproperty = entry(35), hasproperty = entry(36),
                 hasmethod = entry(37), releasevariantvalue = entry(38), setexception = entry(39),
                 pushpopupsenabledstate = entry(40), poppopupsenabledstate = entry(41), enumerate = entry(42),
                 pluginthreadasynccall = entry(43), construct = entry(44), getvalueforurl = entry(45),
                 setvalueforurl = entry(46), getauthenticationinfo = entry(47), scheduletimer = entry(48),
                 unscheduletimer = entry(49);
// Spot checks of the arithmetic: getvalue is slot 16, giving 8 + 128 = 136; pluginthreadasynccall
// is slot 43, giving 8 + 344 = 352.
static_assert(getvalue == 136 && pluginthreadasynccall == 352 && construct == 360 && kTableBytes == entry(58));
}  // namespace npn

// The plug-in's table NPPluginFuncs, laid out the same way.
namespace npp {
// 160 bytes is the header plus 19 slots (entry(19) = 8 + 152); 14 are named, numbered 0 to 13.
constexpr size_t kTableBytes = 160;
constexpr size_t entry(size_t i) { return 8 + 8 * i; }
constexpr size_t newp = entry(0), destroy = entry(1), setwindow = entry(2), newstream = entry(3),
                 destroystream = entry(4), asfile = entry(5), writeready = entry(6), write = entry(7),
                 print = entry(8), event = entry(9), urlnotify = entry(10), javaClass = entry(11),
                 getvalue = entry(12), setvalue = entry(13);
// getvalue is slot 12, giving 8 + 96 = 104; urlnotify is slot 10, giving 88.
static_assert(getvalue == 104 && urlnotify == 88 && kTableBytes == entry(19));
}  // namespace npp

// Reading and writing a table: `table` points at its first byte.
inline uint16_t tableSize(const void* table) {
    // memcpy in native byte order (little-endian on x86-64) reads the field at any alignment.
    uint16_t v;
    std::memcpy(&v, table, 2);
    return v;
}
inline uint16_t tableVersion(const void* table) {
    uint16_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(table) + 2, 2);
    return v;
}
// Writes only the first four bytes, so entries already in the table are left as they are.
inline void setTableHeader(void* table, uint16_t size, uint16_t version) {
    std::memcpy(table, &size, 2);
    std::memcpy(static_cast<unsigned char*>(table) + 2, &version, 2);
}
template <typename Fn>
void setEntry(void* table, size_t offset, Fn fn) {
    // Only 8-byte function pointers fit one slot; any other type fails to compile.
    static_assert(sizeof(Fn) == 8);
    std::memcpy(static_cast<unsigned char*>(table) + offset, &fn, 8);
}
// The entry at `offset`, or null when it lies past the table's own size.
template <typename Fn>
Fn getEntry(const void* table, size_t offset) {
    static_assert(sizeof(Fn) == 8);
    Fn fn = nullptr;
    // The slot counts only if all 8 of its bytes lie within the declared size. With a size of 140,
    // getvalue at 136 would need 144, so the result is null even if the bytes are set.
    if (offset + 8 <= tableSize(table)) std::memcpy(&fn, static_cast<const unsigned char*>(table) + offset, 8);
    return fn;
}

// The five exports of a plug-in library.
using NP_GetMIMEDescriptionFn = const char* (*)();
using NP_GetPluginVersionFn = const char* (*)();
using NP_GetValueFn = NPError (*)(void*, int32_t, void*);
using NP_InitializeFn = NPError (*)(void* browserFuncs, void* pluginFuncs);
using NP_ShutdownFn = NPError (*)();

// Browser function signatures the host and the fixture use.
using NPN_GetURLNotifyFn = NPError (*)(NPP, const char*, const char*, void*);
using NPN_GetValueFn = NPError (*)(NPP, int32_t, void*);
using NPN_SetValueFn = NPError (*)(NPP, int32_t, void*);
using NPN_MemAllocFn = void* (*)(uint32_t);
using NPN_MemFreeFn = void (*)(void*);
using NPN_GetStringIdentifierFn = NPIdentifier (*)(const char*);
using NPN_GetIntIdentifierFn = NPIdentifier (*)(int32_t);
using NPN_IdentifierIsStringFn = bool (*)(NPIdentifier);
using NPN_UTF8FromIdentifierFn = char* (*)(NPIdentifier);
using NPN_IntFromIdentifierFn = int32_t (*)(NPIdentifier);
using NPN_CreateObjectFn = NPObject* (*)(NPP, NPClass*);
using NPN_RetainObjectFn = NPObject* (*)(NPObject*);
using NPN_ReleaseObjectFn = void (*)(NPObject*);
using NPN_InvokeFn = bool (*)(NPP, NPObject*, NPIdentifier, const NPVariant*, uint32_t, NPVariant*);
using NPN_InvokeDefaultFn = bool (*)(NPP, NPObject*, const NPVariant*, uint32_t, NPVariant*);
using NPN_EvaluateFn = bool (*)(NPP, NPObject*, NPString*, NPVariant*);
using NPN_GetPropertyFn = bool (*)(NPP, NPObject*, NPIdentifier, NPVariant*);
using NPN_SetPropertyFn = bool (*)(NPP, NPObject*, NPIdentifier, const NPVariant*);
using NPN_RemovePropertyFn = bool (*)(NPP, NPObject*, NPIdentifier);
using NPN_HasPropertyFn = bool (*)(NPP, NPObject*, NPIdentifier);
using NPN_HasMethodFn = bool (*)(NPP, NPObject*, NPIdentifier);
using NPN_ReleaseVariantValueFn = void (*)(NPVariant*);
using NPN_SetExceptionFn = void (*)(NPObject*, const char*);
using NPN_EnumerateFn = bool (*)(NPP, NPObject*, NPIdentifier**, uint32_t*);
using NPN_PluginThreadAsyncCallFn = void (*)(NPP, void (*)(void*), void*);
using NPN_DestroyStreamFn = NPError (*)(NPP, NPStream*, NPReason);
using NPN_UserAgentFn = const char* (*)(NPP);

// Plug-in callback signatures.
using NPP_NewFn = NPError (*)(char* mime, NPP, uint16_t mode, int16_t argc, char** argn, char** argv, void* saved);
using NPP_DestroyFn = NPError (*)(NPP, void** saved);
using NPP_SetWindowFn = NPError (*)(NPP, NPWindow*);
using NPP_NewStreamFn = NPError (*)(NPP, char* mime, NPStream*, NPBool seekable, uint16_t* stype);
using NPP_DestroyStreamFn = NPError (*)(NPP, NPStream*, NPReason);
using NPP_StreamAsFileFn = void (*)(NPP, NPStream*, const char*);
using NPP_WriteReadyFn = int32_t (*)(NPP, NPStream*);
using NPP_WriteFn = int32_t (*)(NPP, NPStream*, int32_t offset, int32_t len, void* buf);
using NPP_URLNotifyFn = void (*)(NPP, const char*, NPReason, void*);
using NPP_GetValueFn = NPError (*)(NPP, int32_t, void*);
using NPP_SetValueFn = NPError (*)(NPP, int32_t, void*);
using NPP_HandleEventFn = int16_t (*)(NPP, void*);

}  // namespace rawnp
