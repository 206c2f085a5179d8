/*
 * Gives each NPAPI browser entry and plug-in callback a typed signature, gathers them as fields of
 * the two tables in ABI order, and pins every field's byte offset with static_asserts. The
 * typedefs fix how each slot may be called; the struct declaration order fixes where the slot
 * lies. The per-entry macros then check that field i sits at 8 + 8*i and that each struct has its
 * full size. A misordered, missing or extra field therefore fails the build instead of making the
 * plug-in call the wrong browser function.
 */
#pragma once
// The two function tables of NPAPI: the browser's (NPNetscapeFuncs), which a
// plug-in copies at NP_Initialize, and the plug-in's (NPPluginFuncs), which
// the plug-in fills there. Both start with their own size in bytes and a
// version; an older browser's tables are shorter, and only the entries that
// lie inside `size` exist.
#include "npapi/NpapiTypes.h"
#include "npapi/NpapiValues.h"

extern "C" {

// The browser's functions, as NPN_<name> in the table below.
typedef NPError (*NPN_GetURLProc)(NPP, const char* url, const char* target);
// file selects whether buf is the path of a file to post or the data itself, len bytes of it;
// NPBool is a one-byte unsigned char, not bool.
typedef NPError (*NPN_PostURLProc)(NPP, const char* url, const char* target, uint32_t len, const char* buf,
                                   NPBool file);
// The ranges form a list linked through NPByteRange.next; the call asks the browser to deliver
// those parts of a seekable stream.
typedef NPError (*NPN_RequestReadProc)(NPStream*, NPByteRange*);
typedef NPError (*NPN_NewStreamProc)(NPP, NPMIMEType, const char* target, NPStream**);
// Unlike its neighbours this returns a byte count as int32_t, not an NPError.
typedef int32_t (*NPN_WriteProc)(NPP, NPStream*, int32_t len, void* buf);
typedef NPError (*NPN_DestroyStreamProc)(NPP, NPStream*, NPReason);
typedef void (*NPN_StatusProc)(NPP, const char* message);
typedef const char* (*NPN_UserAgentProc)(NPP);
// Sizes are 32-bit; blocks from this entry go back through memfree, the same entry the
// caller-owned results further down are freed with.
typedef void* (*NPN_MemAllocProc)(uint32_t size);
typedef void (*NPN_MemFreeProc)(void* ptr);
typedef uint32_t (*NPN_MemFlushProc)(uint32_t size);
typedef void (*NPN_ReloadPluginsProc)(NPBool reloadPages);
typedef void* (*NPN_GetJavaEnvProc)(void);
typedef void* (*NPN_GetJavaPeerProc)(NPP);
typedef NPError (*NPN_GetURLNotifyProc)(NPP, const char* url, const char* target, void* notifyData);
typedef NPError (*NPN_PostURLNotifyProc)(NPP, const char* url, const char* target, uint32_t len, const char* buf,
                                         NPBool file, void* notifyData);
// getvalue reads an NPNVariable and setvalue writes an NPPVariable; the NPP_ callbacks below take
// the two enums the other way round, since each side is asked about the other's variables.
typedef NPError (*NPN_GetValueProc)(NPP, NPNVariable, void* value);
typedef NPError (*NPN_SetValueProc)(NPP, NPPVariable, void* value);
typedef void (*NPN_InvalidateRectProc)(NPP, NPRect*);
typedef void (*NPN_InvalidateRegionProc)(NPP, NPRegion);
typedef void (*NPN_ForceRedrawProc)(NPP);
// name is a zero-terminated UTF-8 string here, unlike NPString, which carries a length instead.
typedef NPIdentifier (*NPN_GetStringIdentifierProc)(const NPUTF8* name);
// Fills identifiers with count entries, one per name and in the same order; the caller supplies
// that array.
typedef void (*NPN_GetStringIdentifiersProc)(const NPUTF8** names, int32_t count, NPIdentifier* identifiers);
typedef NPIdentifier (*NPN_GetIntIdentifierProc)(int32_t value);
// Returns C++ bool, pinned to one byte in NpapiTypes.h, while other entries return NPBool; both
// are one byte but they are distinct types in the signature.
typedef bool (*NPN_IdentifierIsStringProc)(NPIdentifier);
// The text is the caller's, to free with NPN_MemFree.
typedef NPUTF8* (*NPN_UTF8FromIdentifierProc)(NPIdentifier);
typedef int32_t (*NPN_IntFromIdentifierProc)(NPIdentifier);
typedef NPObject* (*NPN_CreateObjectProc)(NPP, NPClass*);
typedef NPObject* (*NPN_RetainObjectProc)(NPObject*);
typedef void (*NPN_ReleaseObjectProc)(NPObject*);
// args points at argCount variants; result is written by the browser and then, by the ownership
// rule at NPVariant, belongs to the caller, who releases it with releasevariantvalue.
typedef bool (*NPN_InvokeProc)(NPP, NPObject*, NPIdentifier, const NPVariant* args, uint32_t argCount,
                               NPVariant* result);
typedef bool (*NPN_InvokeDefaultProc)(NPP, NPObject*, const NPVariant* args, uint32_t argCount, NPVariant* result);
// script is an NPString, so its length, not a zero byte, marks the end of the text.
typedef bool (*NPN_EvaluateProc)(NPP, NPObject*, NPString* script, NPVariant* result);
typedef bool (*NPN_GetPropertyProc)(NPP, NPObject*, NPIdentifier, NPVariant* result);
typedef bool (*NPN_SetPropertyProc)(NPP, NPObject*, NPIdentifier, const NPVariant* value);
typedef bool (*NPN_RemovePropertyProc)(NPP, NPObject*, NPIdentifier);
typedef bool (*NPN_HasPropertyProc)(NPP, NPObject*, NPIdentifier);
typedef bool (*NPN_HasMethodProc)(NPP, NPObject*, NPIdentifier);
typedef void (*NPN_ReleaseVariantValueProc)(NPVariant*);
typedef void (*NPN_SetExceptionProc)(NPObject*, const NPUTF8* message);
typedef void (*NPN_PushPopupsEnabledStateProc)(NPP, NPBool enabled);
typedef void (*NPN_PopPopupsEnabledStateProc)(NPP);
// The array is the caller's, to free with NPN_MemFree.
typedef bool (*NPN_EnumerateProc)(NPP, NPObject*, NPIdentifier** ids, uint32_t* count);
// The only browser function a plug-in may call from any thread.
typedef void (*NPN_PluginThreadAsyncCallProc)(NPP, void (*function)(void*), void* userData);
// Mirrors invokeDefault, but constructs; NPClass carries a construct entry only from struct
// version 3.
typedef bool (*NPN_ConstructProc)(NPP, NPObject*, const NPVariant* args, uint32_t argCount, NPVariant* result);
// value and len are outputs: the browser hands back a buffer and its byte length; the variable is
// NPNURLVCookie or NPNURLVProxy.
typedef NPError (*NPN_GetValueForURLProc)(NPP, NPNURLVariable, const char* url, char** value, uint32_t* len);
typedef NPError (*NPN_SetValueForURLProc)(NPP, NPNURLVariable, const char* url, const char* value, uint32_t len);
typedef NPError (*NPN_GetAuthenticationInfoProc)(NPP, const char* protocol, const char* host, int32_t port,
                                                 const char* scheme, const char* realm, char** username,
                                                 uint32_t* ulen, char** password, uint32_t* plen);
// The returned ID is what timerFunc later receives and what unscheduletimer takes to stop the
// timer; repeat is a one-byte NPBool.
typedef uint32_t (*NPN_ScheduleTimerProc)(NPP, uint32_t interval, NPBool repeat,
                                          void (*timerFunc)(NPP, uint32_t timerID));
typedef void (*NPN_UnscheduleTimerProc)(NPP, uint32_t timerID);
typedef NPError (*NPN_PopUpContextMenuProc)(NPP, NPMenu*);
typedef NPBool (*NPN_ConvertPointProc)(NPP, double sourceX, double sourceY, NPCoordinateSpace sourceSpace,
                                       double* destX, double* destY, NPCoordinateSpace destSpace);
// Returns NPBool, whereas the plug-in's NPP_HandleEventProc returns int16_t, so the two signatures
// are not interchangeable.
typedef NPBool (*NPN_HandleEventProc)(NPP, void* event, NPBool handled);
typedef NPBool (*NPN_UnfocusInstanceProc)(NPP, NPFocusDirection);
typedef void (*NPN_URLRedirectResponseProc)(NPP, void* notifyData, NPBool allow);
// The three asynchronous-drawing entries at the end; not used on X11.
typedef void* NPN_LaterEntryProc;

// Field order is the ABI: each pointer takes 8 bytes, so a slot's position alone decides what the
// browser's table holds there. Entry i exists only when 8 + 8*i + 8 <= size; a size of 200, for
// example, covers entries 0 to 23, geturl through getintidentifier.
struct NPNetscapeFuncs {
    // A 16-bit size is enough for the full 472-byte table; version follows, then four bytes of
    // padding before the first pointer.
    uint16_t size;
    uint16_t version;
    NPN_GetURLProc geturl;
    NPN_PostURLProc posturl;
    NPN_RequestReadProc requestread;
    NPN_NewStreamProc newstream;
    NPN_WriteProc write;
    NPN_DestroyStreamProc destroystream;
    NPN_StatusProc status;
    NPN_UserAgentProc uagent;
    NPN_MemAllocProc memalloc;
    NPN_MemFreeProc memfree;
    NPN_MemFlushProc memflush;
    NPN_ReloadPluginsProc reloadplugins;
    NPN_GetJavaEnvProc getJavaEnv;
    NPN_GetJavaPeerProc getJavaPeer;
    NPN_GetURLNotifyProc geturlnotify;
    NPN_PostURLNotifyProc posturlnotify;
    NPN_GetValueProc getvalue;
    NPN_SetValueProc setvalue;
    NPN_InvalidateRectProc invalidaterect;
    NPN_InvalidateRegionProc invalidateregion;
    NPN_ForceRedrawProc forceredraw;
    NPN_GetStringIdentifierProc getstringidentifier;
    NPN_GetStringIdentifiersProc getstringidentifiers;
    NPN_GetIntIdentifierProc getintidentifier;
    NPN_IdentifierIsStringProc identifierisstring;
    NPN_UTF8FromIdentifierProc utf8fromidentifier;
    NPN_IntFromIdentifierProc intfromidentifier;
    NPN_CreateObjectProc createobject;
    NPN_RetainObjectProc retainobject;
    NPN_ReleaseObjectProc releaseobject;
    NPN_InvokeProc invoke;
    NPN_InvokeDefaultProc invokeDefault;
    NPN_EvaluateProc evaluate;
    NPN_GetPropertyProc getproperty;
    NPN_SetPropertyProc setproperty;
    NPN_RemovePropertyProc removeproperty;
    NPN_HasPropertyProc hasproperty;
    NPN_HasMethodProc hasmethod;
    NPN_ReleaseVariantValueProc releasevariantvalue;
    NPN_SetExceptionProc setexception;
    NPN_PushPopupsEnabledStateProc pushpopupsenabledstate;
    NPN_PopPopupsEnabledStateProc poppopupsenabledstate;
    NPN_EnumerateProc enumerate;
    NPN_PluginThreadAsyncCallProc pluginthreadasynccall;
    NPN_ConstructProc construct;
    NPN_GetValueForURLProc getvalueforurl;
    NPN_SetValueForURLProc setvalueforurl;
    NPN_GetAuthenticationInfoProc getauthenticationinfo;
    NPN_ScheduleTimerProc scheduletimer;
    NPN_UnscheduleTimerProc unscheduletimer;
    NPN_PopUpContextMenuProc popupcontextmenu;
    NPN_ConvertPointProc convertpoint;
    NPN_HandleEventProc handleevent;
    NPN_UnfocusInstanceProc unfocusinstance;
    NPN_URLRedirectResponseProc urlredirectresponse;
    // Typed as void* so these slots keep their 8-byte width and the struct its full size; void*
    // and a function pointer are both 8 bytes on this platform.
    NPN_LaterEntryProc initasyncsurface;
    NPN_LaterEntryProc finalizeasyncsurface;
    NPN_LaterEntryProc setcurrentasyncsurface;
};

// The plug-in's callbacks, as NPP_<name>.
typedef NPError (*NPP_NewProc)(NPMIMEType, NPP, uint16_t mode, int16_t argc, char* argn[], char* argv[],
                               NPSavedData* saved);
// Through save the plug-in may hand back an NPSavedData, which a later NPP_New may receive as
// saved.
typedef NPError (*NPP_DestroyProc)(NPP, NPSavedData** save);
typedef NPError (*NPP_SetWindowProc)(NPP, NPWindow*);
// stype is an out parameter, set to one of the stream types NP_NORMAL to NP_ASFILEONLY; seekable
// is a one-byte NPBool.
typedef NPError (*NPP_NewStreamProc)(NPP, NPMIMEType, NPStream*, NPBool seekable, uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProc)(NPP, NPStream*, NPReason);
typedef void (*NPP_StreamAsFileProc)(NPP, NPStream*, const char* fname);
// Returns how many bytes the plug-in is ready to take in the next write call.
typedef int32_t (*NPP_WriteReadyProc)(NPP, NPStream*);
// offset is the position of buffer within the stream and len its byte count; the return is how
// many bytes were consumed.
typedef int32_t (*NPP_WriteProc)(NPP, NPStream*, int32_t offset, int32_t len, void* buffer);
typedef void (*NPP_PrintProc)(NPP, NPPrint*);
// Returns int16_t, not the NPBool of the browser's handleevent entry.
typedef int16_t (*NPP_HandleEventProc)(NPP, void* event);
typedef void (*NPP_URLNotifyProc)(NPP, const char* url, NPReason, void* notifyData);
typedef NPError (*NPP_GetValueProc)(NPP, NPPVariable, void* value);
typedef NPError (*NPP_SetValueProc)(NPP, NPNVariable, void* value);
// Later entries this plug-in leaves as the browser set them.
typedef void* NPP_LaterEntryProc;

// Laid out like the browser table: two 16-bit header fields, padding, then 8-byte slots. Entries 0
// to 13 carry signatures; the five after them are plain void* slots, which still bring the size to
// 160.
struct NPPluginFuncs {
    uint16_t size;
    uint16_t version;
    NPP_NewProc newp;
    NPP_DestroyProc destroy;
    NPP_SetWindowProc setwindow;
    NPP_NewStreamProc newstream;
    NPP_DestroyStreamProc destroystream;
    NPP_StreamAsFileProc asfile;
    NPP_WriteReadyProc writeready;
    NPP_WriteProc write;
    NPP_PrintProc print;
    NPP_HandleEventProc event;
    NPP_URLNotifyProc urlnotify;
    void* javaClass;  // not a function; never written by the plug-in
    NPP_GetValueProc getvalue;
    NPP_SetValueProc setvalue;
    NPP_LaterEntryProc gotfocus;
    NPP_LaterEntryProc lostfocus;
    NPP_LaterEntryProc urlredirectnotify;
    NPP_LaterEntryProc clearsitedata;
    NPP_LaterEntryProc getsiteswithdata;
};

}  // extern "C"

// Browser table: size and version, then entry i (from 0) at 8 + 8*i.
#define NPAPI_BROWSER_ENTRY_AT(entry, index) \
    static_assert(offsetof(NPNetscapeFuncs, entry) == 8 + 8 * (index), "NPNetscapeFuncs." #entry)
// 472 = 8 header bytes + 58 entries of 8 bytes; a field added at the end would change this even
// though every offset below still matched.
static_assert(sizeof(NPNetscapeFuncs) == 472, "NPNetscapeFuncs");
// The four bytes between version and geturl are padding, which is why the first entry sits at 8
// rather than 4.
static_assert(offsetof(NPNetscapeFuncs, size) == 0 && offsetof(NPNetscapeFuncs, version) == 2, "NPNetscapeFuncs");
// geturl is entry 0 at offset 8; the last, setcurrentasyncsurface, is entry 57 at 8 + 8*57 = 464
// and ends at 472.
NPAPI_BROWSER_ENTRY_AT(geturl, 0);
NPAPI_BROWSER_ENTRY_AT(posturl, 1);
NPAPI_BROWSER_ENTRY_AT(requestread, 2);
NPAPI_BROWSER_ENTRY_AT(newstream, 3);
NPAPI_BROWSER_ENTRY_AT(write, 4);
NPAPI_BROWSER_ENTRY_AT(destroystream, 5);
NPAPI_BROWSER_ENTRY_AT(status, 6);
NPAPI_BROWSER_ENTRY_AT(uagent, 7);
NPAPI_BROWSER_ENTRY_AT(memalloc, 8);
NPAPI_BROWSER_ENTRY_AT(memfree, 9);
NPAPI_BROWSER_ENTRY_AT(memflush, 10);
NPAPI_BROWSER_ENTRY_AT(reloadplugins, 11);
NPAPI_BROWSER_ENTRY_AT(getJavaEnv, 12);
NPAPI_BROWSER_ENTRY_AT(getJavaPeer, 13);
NPAPI_BROWSER_ENTRY_AT(geturlnotify, 14);
NPAPI_BROWSER_ENTRY_AT(posturlnotify, 15);
NPAPI_BROWSER_ENTRY_AT(getvalue, 16);
NPAPI_BROWSER_ENTRY_AT(setvalue, 17);
NPAPI_BROWSER_ENTRY_AT(invalidaterect, 18);
NPAPI_BROWSER_ENTRY_AT(invalidateregion, 19);
NPAPI_BROWSER_ENTRY_AT(forceredraw, 20);
NPAPI_BROWSER_ENTRY_AT(getstringidentifier, 21);
NPAPI_BROWSER_ENTRY_AT(getstringidentifiers, 22);
NPAPI_BROWSER_ENTRY_AT(getintidentifier, 23);
NPAPI_BROWSER_ENTRY_AT(identifierisstring, 24);
NPAPI_BROWSER_ENTRY_AT(utf8fromidentifier, 25);
NPAPI_BROWSER_ENTRY_AT(intfromidentifier, 26);
NPAPI_BROWSER_ENTRY_AT(createobject, 27);
NPAPI_BROWSER_ENTRY_AT(retainobject, 28);
NPAPI_BROWSER_ENTRY_AT(releaseobject, 29);
NPAPI_BROWSER_ENTRY_AT(invoke, 30);
NPAPI_BROWSER_ENTRY_AT(invokeDefault, 31);
NPAPI_BROWSER_ENTRY_AT(evaluate, 32);
NPAPI_BROWSER_ENTRY_AT(getproperty, 33);
NPAPI_BROWSER_ENTRY_AT(setproperty, 34);
NPAPI_BROWSER_ENTRY_AT(removeproperty, 35);
NPAPI_BROWSER_ENTRY_AT(hasproperty, 36);
NPAPI_BROWSER_ENTRY_AT(hasmethod, 37);
NPAPI_BROWSER_ENTRY_AT(releasevariantvalue, 38);
NPAPI_BROWSER_ENTRY_AT(setexception, 39);
NPAPI_BROWSER_ENTRY_AT(pushpopupsenabledstate, 40);
NPAPI_BROWSER_ENTRY_AT(poppopupsenabledstate, 41);
NPAPI_BROWSER_ENTRY_AT(enumerate, 42);
NPAPI_BROWSER_ENTRY_AT(pluginthreadasynccall, 43);
NPAPI_BROWSER_ENTRY_AT(construct, 44);
// getvalueforurl sits at 8 + 8*45 = 368, so a browser table whose size is below 376 has no such
// slot, nor any slot after it.
NPAPI_BROWSER_ENTRY_AT(getvalueforurl, 45);
NPAPI_BROWSER_ENTRY_AT(setvalueforurl, 46);
NPAPI_BROWSER_ENTRY_AT(getauthenticationinfo, 47);
NPAPI_BROWSER_ENTRY_AT(scheduletimer, 48);
NPAPI_BROWSER_ENTRY_AT(unscheduletimer, 49);
NPAPI_BROWSER_ENTRY_AT(popupcontextmenu, 50);
NPAPI_BROWSER_ENTRY_AT(convertpoint, 51);
NPAPI_BROWSER_ENTRY_AT(handleevent, 52);
NPAPI_BROWSER_ENTRY_AT(unfocusinstance, 53);
NPAPI_BROWSER_ENTRY_AT(urlredirectresponse, 54);
NPAPI_BROWSER_ENTRY_AT(initasyncsurface, 55);
NPAPI_BROWSER_ENTRY_AT(finalizeasyncsurface, 56);
NPAPI_BROWSER_ENTRY_AT(setcurrentasyncsurface, 57);
#undef NPAPI_BROWSER_ENTRY_AT

// Plug-in table: size and version, then entry i (from 0) at 8 + 8*i.
#define NPAPI_PLUGIN_ENTRY_AT(entry, index) \
    static_assert(offsetof(NPPluginFuncs, entry) == 8 + 8 * (index), "NPPluginFuncs." #entry)
// 160 = 8 header bytes + 19 entries of 8 bytes.
static_assert(sizeof(NPPluginFuncs) == 160, "NPPluginFuncs");
static_assert(offsetof(NPPluginFuncs, size) == 0 && offsetof(NPPluginFuncs, version) == 2, "NPPluginFuncs");
// newp is entry 0 at offset 8; getsiteswithdata is entry 18 at 8 + 8*18 = 152 and ends at 160.
NPAPI_PLUGIN_ENTRY_AT(newp, 0);
NPAPI_PLUGIN_ENTRY_AT(destroy, 1);
NPAPI_PLUGIN_ENTRY_AT(setwindow, 2);
NPAPI_PLUGIN_ENTRY_AT(newstream, 3);
NPAPI_PLUGIN_ENTRY_AT(destroystream, 4);
NPAPI_PLUGIN_ENTRY_AT(asfile, 5);
NPAPI_PLUGIN_ENTRY_AT(writeready, 6);
NPAPI_PLUGIN_ENTRY_AT(write, 7);
NPAPI_PLUGIN_ENTRY_AT(print, 8);
NPAPI_PLUGIN_ENTRY_AT(event, 9);
NPAPI_PLUGIN_ENTRY_AT(urlnotify, 10);
// javaClass keeps its slot at 96 so that getvalue and setvalue land at 104 and 112.
NPAPI_PLUGIN_ENTRY_AT(javaClass, 11);
NPAPI_PLUGIN_ENTRY_AT(getvalue, 12);
NPAPI_PLUGIN_ENTRY_AT(setvalue, 13);
// gotfocus, at 8 + 8*14 = 120, is the first of the trailing untyped slots.
NPAPI_PLUGIN_ENTRY_AT(gotfocus, 14);
NPAPI_PLUGIN_ENTRY_AT(lostfocus, 15);
NPAPI_PLUGIN_ENTRY_AT(urlredirectnotify, 16);
NPAPI_PLUGIN_ENTRY_AT(clearsitedata, 17);
NPAPI_PLUGIN_ENTRY_AT(getsiteswithdata, 18);
#undef NPAPI_PLUGIN_ENTRY_AT
