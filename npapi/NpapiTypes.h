#pragma once
// The values and records that a browser and a plug-in exchange through NPAPI,
// as every NPAPI browser on Linux x86-64 (GCC layout) lays them out. No NPAPI
// header is available to the build, so they are declared here; each size and
// offset a browser relies on is pinned below: a wrong one is a crash inside
// the browser, and nothing else would notice it.
//
// Plain C records, no ownership: who frees what is said at each record.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef int16_t NPError;
typedef int16_t NPReason;
typedef unsigned char NPBool;
typedef char* NPMIMEType;
typedef char NPUTF8;
// Opaque to the plug-in: made and interpreted by the browser only.
typedef void* NPIdentifier;
typedef void* NPRegion;
typedef void* NPMenu;
struct NPPrint;

// One plug-in instance: pdata belongs to the plug-in, ndata to the browser.
struct NPP_t {
    void* pdata;
    void* ndata;
};
typedef NPP_t* NPP;

struct NPStream {
    void* pdata;  // the plug-in's
    void* ndata;  // the browser's
    const char* url;
    uint32_t end;
    uint32_t lastmodified;
    void* notifyData;
    const char* headers;
};

struct NPSavedData {
    int32_t len;
    void* buf;
};

struct NPByteRange {
    int32_t offset;
    uint32_t length;
    NPByteRange* next;
};

struct NPRect {
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
};

enum NPWindowType { NPWindowTypeWindow = 1, NPWindowTypeDrawable = 2 };

struct NPWindow {
    void* window;  // on X11 the XID of the browser's socket window
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    NPRect clipRect;
    void* ws_info;  // an NPSetWindowCallbackStruct on X11
    NPWindowType type;
};

// What NPWindow.ws_info points at on X11. The X types are carried as opaque
// pointers and an unsigned long, so this header needs no X11 header.
struct NPSetWindowCallbackStruct {
    int32_t type;
    void* display;  // Display*
    void* visual;   // Visual*
    unsigned long colormap;
    unsigned int depth;
};

// Text in UTF-8; the length counts bytes without a terminating zero.
struct NPString {
    const NPUTF8* UTF8Characters;
    uint32_t UTF8Length;
};

enum NPVariantType {
    NPVariantType_Void = 0,
    NPVariantType_Null = 1,
    NPVariantType_Bool = 2,
    NPVariantType_Int32 = 3,
    NPVariantType_Double = 4,
    NPVariantType_String = 5,
    NPVariantType_Object = 6
};

struct NPClass;

// A script object. The browser keeps the reference count; an object of a
// plug-in class may be larger (its class's allocate made it).
struct NPObject {
    NPClass* _class;
    uint32_t referenceCount;
};

// A script value. A String's characters and an Object's reference belong to
// whoever holds the variant, and go with NPN_ReleaseVariantValue.
struct NPVariant {
    NPVariantType type;
    union {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
};

// The entries of a script object class (see NPClass).
typedef NPObject* (*NPClassAllocateProc)(NPP npp, NPClass* aClass);
typedef void (*NPClassDeallocateProc)(NPObject* object);
typedef void (*NPClassInvalidateProc)(NPObject* object);
typedef bool (*NPClassHasMethodProc)(NPObject* object, NPIdentifier name);
typedef bool (*NPClassInvokeProc)(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                  NPVariant* result);
typedef bool (*NPClassInvokeDefaultProc)(NPObject* object, const NPVariant* args, uint32_t argCount,
                                         NPVariant* result);
typedef bool (*NPClassHasPropertyProc)(NPObject* object, NPIdentifier name);
typedef bool (*NPClassGetPropertyProc)(NPObject* object, NPIdentifier name, NPVariant* result);
typedef bool (*NPClassSetPropertyProc)(NPObject* object, NPIdentifier name, const NPVariant* value);
typedef bool (*NPClassRemovePropertyProc)(NPObject* object, NPIdentifier name);
typedef bool (*NPClassEnumerateProc)(NPObject* object, NPIdentifier** ids, uint32_t* count);
typedef bool (*NPClassConstructProc)(NPObject* object, const NPVariant* args, uint32_t argCount,
                                     NPVariant* result);

// enumerate exists from struct version 2, construct from version 3.
struct NPClass {
    uint32_t structVersion;
    NPClassAllocateProc allocate;
    NPClassDeallocateProc deallocate;
    NPClassInvalidateProc invalidate;
    NPClassHasMethodProc hasMethod;
    NPClassInvokeProc invoke;
    NPClassInvokeDefaultProc invokeDefault;
    NPClassHasPropertyProc hasProperty;
    NPClassGetPropertyProc getProperty;
    NPClassSetPropertyProc setProperty;
    NPClassRemovePropertyProc removeProperty;
    NPClassEnumerateProc enumerate;
    NPClassConstructProc construct;
};

enum { NP_CLASS_STRUCT_VERSION = 3, NP_CLASS_STRUCT_VERSION_ENUM = 2, NP_CLASS_STRUCT_VERSION_CTOR = 3 };

}  // extern "C"

static_assert(sizeof(NPError) == 2 && sizeof(NPReason) == 2 && sizeof(NPBool) == 1, "NPAPI scalars");
static_assert(sizeof(NPIdentifier) == 8 && sizeof(bool) == 1, "NPAPI scalars");
static_assert(sizeof(NPWindowType) == 4 && sizeof(NPVariantType) == 4, "NPAPI enums are 4 bytes");

static_assert(sizeof(NPP_t) == 16, "NPP_t");
static_assert(offsetof(NPP_t, pdata) == 0 && offsetof(NPP_t, ndata) == 8, "NPP_t");

static_assert(sizeof(NPStream) == 48, "NPStream");
static_assert(offsetof(NPStream, pdata) == 0 && offsetof(NPStream, ndata) == 8, "NPStream");
static_assert(offsetof(NPStream, url) == 16 && offsetof(NPStream, end) == 24, "NPStream");
static_assert(offsetof(NPStream, lastmodified) == 28 && offsetof(NPStream, notifyData) == 32, "NPStream");
static_assert(offsetof(NPStream, headers) == 40, "NPStream");

static_assert(sizeof(NPSavedData) == 16, "NPSavedData");
static_assert(offsetof(NPSavedData, len) == 0 && offsetof(NPSavedData, buf) == 8, "NPSavedData");

static_assert(sizeof(NPByteRange) == 16, "NPByteRange");
static_assert(offsetof(NPByteRange, offset) == 0 && offsetof(NPByteRange, length) == 4, "NPByteRange");
static_assert(offsetof(NPByteRange, next) == 8, "NPByteRange");

static_assert(sizeof(NPRect) == 8, "NPRect");
static_assert(offsetof(NPRect, top) == 0 && offsetof(NPRect, left) == 2, "NPRect");
static_assert(offsetof(NPRect, bottom) == 4 && offsetof(NPRect, right) == 6, "NPRect");

static_assert(sizeof(NPWindow) == 48, "NPWindow");
static_assert(offsetof(NPWindow, window) == 0 && offsetof(NPWindow, x) == 8, "NPWindow");
static_assert(offsetof(NPWindow, y) == 12 && offsetof(NPWindow, width) == 16, "NPWindow");
static_assert(offsetof(NPWindow, height) == 20 && offsetof(NPWindow, clipRect) == 24, "NPWindow");
static_assert(offsetof(NPWindow, ws_info) == 32 && offsetof(NPWindow, type) == 40, "NPWindow");

static_assert(sizeof(NPSetWindowCallbackStruct) == 40, "NPSetWindowCallbackStruct");
static_assert(offsetof(NPSetWindowCallbackStruct, type) == 0, "NPSetWindowCallbackStruct");
static_assert(offsetof(NPSetWindowCallbackStruct, display) == 8, "NPSetWindowCallbackStruct");
static_assert(offsetof(NPSetWindowCallbackStruct, visual) == 16, "NPSetWindowCallbackStruct");
static_assert(offsetof(NPSetWindowCallbackStruct, colormap) == 24, "NPSetWindowCallbackStruct");
static_assert(offsetof(NPSetWindowCallbackStruct, depth) == 32, "NPSetWindowCallbackStruct");

static_assert(sizeof(NPString) == 16, "NPString");
static_assert(offsetof(NPString, UTF8Characters) == 0 && offsetof(NPString, UTF8Length) == 8, "NPString");

static_assert(sizeof(NPVariant) == 24, "NPVariant");
static_assert(offsetof(NPVariant, type) == 0 && offsetof(NPVariant, value) == 8, "NPVariant");

static_assert(sizeof(NPObject) == 16, "NPObject");
static_assert(offsetof(NPObject, _class) == 0 && offsetof(NPObject, referenceCount) == 8, "NPObject");

static_assert(sizeof(NPClass) == 104, "NPClass");
static_assert(offsetof(NPClass, structVersion) == 0 && offsetof(NPClass, allocate) == 8, "NPClass");
static_assert(offsetof(NPClass, deallocate) == 16 && offsetof(NPClass, invalidate) == 24, "NPClass");
static_assert(offsetof(NPClass, hasMethod) == 32 && offsetof(NPClass, invoke) == 40, "NPClass");
static_assert(offsetof(NPClass, invokeDefault) == 48 && offsetof(NPClass, hasProperty) == 56, "NPClass");
static_assert(offsetof(NPClass, getProperty) == 64 && offsetof(NPClass, setProperty) == 72, "NPClass");
static_assert(offsetof(NPClass, removeProperty) == 80 && offsetof(NPClass, enumerate) == 88, "NPClass");
static_assert(offsetof(NPClass, construct) == 96, "NPClass");
