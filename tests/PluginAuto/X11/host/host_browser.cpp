// The browser functions the test host offers a plug-in, written into its
// NPNetscapeFuncs by byte offset. Each call is journalled; object, identifier
// and memory functions come from np_runtime.
#include "PluginAuto/X11/host/host_internals.h"
#include "PluginAuto/X11/host/np_runtime.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>

namespace nphost {
namespace {

using namespace rawnp;

// Every browser function starts here: it finds the running host and journals the call's name.
// After the host has gone it records a problem and returns null, so each caller must handle a null
// host.
TestHost* host(const char* call) {
    TestHost* h = TestHost::current();
    if (!h) {
        reportProblem(std::string(call) + " after the host has gone");
        return nullptr;
    }
    h->note(call);
    return h;
}

// Null for a null host, an NPP the host does not know, or an instance already destroyed; every
// function below that needs an instance treats these three cases alike.
HostInstance* liveInstance(TestHost* h, NPP npp) {
    HostInstance* inst = h ? h->instanceOf(npp) : nullptr;
    return inst && inst->alive ? inst : nullptr;
}

// Requests the host does not model are only journalled and fail with GENERIC_ERROR, or -1 for
// NPN_Write.
NPError NPN_GetURL(NPP, const char*, const char*) {
    host("NPN_GetURL");  // navigation is not modelled
    return GENERIC_ERROR;
}
NPError NPN_PostURL(NPP, const char*, const char*, uint32_t, const char*, NPBool) {
    host("NPN_PostURL");
    return GENERIC_ERROR;
}
NPError NPN_RequestRead(NPStream*, NPByteRange*) {
    host("NPN_RequestRead");
    return GENERIC_ERROR;
}
NPError NPN_NewStream(NPP, char*, const char*, NPStream**) {
    host("NPN_NewStream");
    return GENERIC_ERROR;
}
int32_t NPN_Write(NPP, NPStream*, int32_t, void*) {
    host("NPN_Write");
    return -1;
}
NPError NPN_DestroyStream(NPP npp, NPStream* stream, NPReason reason) {
    TestHost* h = host("NPN_DestroyStream");
    if (!liveInstance(h, npp) || !stream) return INVALID_INSTANCE_ERROR;
    // The plug-in's own reason is passed on to the stream it cancels.
    cancelStream(*h, stream, reason);
    return NO_ERROR;
}
void NPN_Status(NPP, const char*) { host("NPN_Status"); }
const char* NPN_UserAgent(NPP) {
    host("NPN_UserAgent");
    return "Mozilla/5.0 (X11; Linux x86_64) npapi-test-host/1.0";
}
NPError NPN_GetURLNotify(NPP npp, const char* url, const char* target, void* notifyData) {
    TestHost* h = host("NPN_GetURLNotify");
    HostInstance* inst = liveInstance(h, npp);
    if (!inst) return INVALID_INSTANCE_ERROR;
    if (!url) return INVALID_URL;
    // The journal already holds the bare name from host(); this second entry adds the URL.
    h->note(std::string("NPN_GetURLNotify ") + url);
    if (target) return GENERIC_ERROR;  // navigation is not modelled
    // Whatever startStream returns reaches the plug-in as this call's result, e.g. GENERIC_ERROR
    // for a refused request.
    return startStream(*h, *inst, url, notifyData);
}
NPError NPN_PostURLNotify(NPP, const char*, const char*, uint32_t, const char*, NPBool, void*) {
    host("NPN_PostURLNotify");
    return GENERIC_ERROR;
}

NPError NPN_GetValue(NPP npp, int32_t variable, void* value) {
    TestHost* h = host("NPN_GetValue");
    if (!h || !value) return GENERIC_ERROR;
    h->note("NPN_GetValue " + std::to_string(variable));
    // May be null; only the variables that need an instance check it, so the display, toolkit and
    // support flags are answered without one.
    HostInstance* inst = liveInstance(h, npp);
    switch (variable) {
    case NPNVxDisplay:
        *static_cast<void**>(value) = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        return NO_ERROR;
    case NPNVnetscapeWindow:
        if (!inst || !inst->toplevel) return GENERIC_ERROR;
        *static_cast<unsigned long*>(value) = GDK_WINDOW_XID(gtk_widget_get_window(inst->toplevel));
        return NO_ERROR;
    case NPNVjavascriptEnabledBool:
        *static_cast<NPBool*>(value) = 1;
        return NO_ERROR;
    case NPNVToolkit:
        *static_cast<int32_t*>(value) = NPNVGtk2;
        return NO_ERROR;
    case NPNVSupportsXEmbedBool:
        *static_cast<NPBool*>(value) = h->options().xembed ? 1 : 0;
        return NO_ERROR;
    case NPNVSupportsWindowless:
        *static_cast<NPBool*>(value) = 0;
        return NO_ERROR;
    case NPNVWindowNPObject:
    case NPNVPluginElementNPObject: {
        if (!inst || !inst->page) return GENERIC_ERROR;
        const Value v = variable == NPNVWindowNPObject ? inst->page->window() : inst->page->element();
        *static_cast<NPObject**>(value) = retainObject(v.asObject());  // the caller's reference
        return NO_ERROR;
    }
    default:
        return GENERIC_ERROR;
    }
}
// Any variable is accepted for a live instance, and its value is ignored.
NPError NPN_SetValue(NPP npp, int32_t variable, void*) {
    TestHost* h = host("NPN_SetValue");
    if (h) h->note("NPN_SetValue " + std::to_string(variable));
    return liveInstance(h, npp) ? NO_ERROR : INVALID_INSTANCE_ERROR;
}
void NPN_InvalidateRect(NPP, void*) { host("NPN_InvalidateRect"); }
void NPN_InvalidateRegion(NPP, void*) { host("NPN_InvalidateRegion"); }
void NPN_ForceRedraw(NPP) { host("NPN_ForceRedraw"); }

// Each runtime function is journalled and then forwarded to the same-named function in entries.
// For example, RUNTIME_ENTRY(void*, NPN_MemAlloc, (uint32_t size), (size)) becomes a function that
// notes "NPN_MemAlloc" and returns entries::NPN_MemAlloc(size).
#define RUNTIME_ENTRY(ret, name, params, args) \
    ret name params {                          \
        host(#name);                           \
        return entries::name args;             \
    }
RUNTIME_ENTRY(void*, NPN_MemAlloc, (uint32_t size), (size))
RUNTIME_ENTRY(void, NPN_MemFree, (void* p), (p))
RUNTIME_ENTRY(uint32_t, NPN_MemFlush, (uint32_t size), (size))
RUNTIME_ENTRY(NPIdentifier, NPN_GetStringIdentifier, (const char* name), (name))
RUNTIME_ENTRY(void, NPN_GetStringIdentifiers, (const char** names, int32_t count, NPIdentifier* out),
              (names, count, out))
RUNTIME_ENTRY(NPIdentifier, NPN_GetIntIdentifier, (int32_t v), (v))
RUNTIME_ENTRY(bool, NPN_IdentifierIsString, (NPIdentifier id), (id))
RUNTIME_ENTRY(char*, NPN_UTF8FromIdentifier, (NPIdentifier id), (id))
RUNTIME_ENTRY(int32_t, NPN_IntFromIdentifier, (NPIdentifier id), (id))
RUNTIME_ENTRY(NPObject*, NPN_RetainObject, (NPObject * obj), (obj))
RUNTIME_ENTRY(void, NPN_ReleaseObject, (NPObject * obj), (obj))
RUNTIME_ENTRY(void, NPN_ReleaseVariantValue, (NPVariant * v), (v))
#undef RUNTIME_ENTRY

NPObject* NPN_CreateObject(NPP npp, NPClass* cls) {
    host("NPN_CreateObject");
    return createObject(npp, cls);
}

// A null or no longer live object is recorded as a problem and gives false, so no class hook is
// ever called on it.
bool checkObject(NPObject* obj, const char* call) {
    if (obj && isLiveObject(obj)) return true;
    reportProblem(std::string(call) + " on a null or dead object");
    return false;
}

// All zero bytes, which read as a void variant, so a failed call leaves a defined result.
NPVariant voidVariant() {
    NPVariant v;
    std::memset(&v, 0, sizeof v);
    return v;
}

bool NPN_Invoke(NPP, NPObject* obj, NPIdentifier id, const NPVariant* args, uint32_t argc, NPVariant* result) {
    host("NPN_Invoke");
    *result = voidVariant();
    // A class with no invoke hook makes the call fail instead of calling through a null pointer.
    return checkObject(obj, "NPN_Invoke") && obj->_class->invoke && obj->_class->invoke(obj, id, args, argc, result);
}
bool NPN_InvokeDefault(NPP, NPObject* obj, const NPVariant* args, uint32_t argc, NPVariant* result) {
    host("NPN_InvokeDefault");
    *result = voidVariant();
    return checkObject(obj, "NPN_InvokeDefault") && obj->_class->invokeDefault &&
           obj->_class->invokeDefault(obj, args, argc, result);
}
bool NPN_Evaluate(NPP npp, NPObject* obj, NPString* script, NPVariant* result) {
    TestHost* h = host("NPN_Evaluate");
    *result = voidVariant();
    HostInstance* inst = liveInstance(h, npp);
    // Needs a live instance with a page, a live object and a script; the script is read by its
    // length, not up to a NUL.
    if (!inst || !inst->page || !checkObject(obj, "NPN_Evaluate") || !script) return false;
    Value r;
    if (!inst->page->evaluate(std::string(script->UTF8Characters, script->UTF8Length), r)) return false;
    return r.handOver(result);
}
bool NPN_GetProperty(NPP, NPObject* obj, NPIdentifier id, NPVariant* result) {
    host("NPN_GetProperty");
    *result = voidVariant();
    return checkObject(obj, "NPN_GetProperty") && obj->_class->getProperty &&
           obj->_class->getProperty(obj, id, result);
}
bool NPN_SetProperty(NPP, NPObject* obj, NPIdentifier id, const NPVariant* value) {
    host("NPN_SetProperty");
    return checkObject(obj, "NPN_SetProperty") && obj->_class->setProperty && obj->_class->setProperty(obj, id, value);
}
bool NPN_RemoveProperty(NPP, NPObject* obj, NPIdentifier id) {
    host("NPN_RemoveProperty");
    return checkObject(obj, "NPN_RemoveProperty") && obj->_class->removeProperty && obj->_class->removeProperty(obj, id);
}
bool NPN_HasProperty(NPP, NPObject* obj, NPIdentifier id) {
    host("NPN_HasProperty");
    return checkObject(obj, "NPN_HasProperty") && obj->_class->hasProperty && obj->_class->hasProperty(obj, id);
}
bool NPN_HasMethod(NPP, NPObject* obj, NPIdentifier id) {
    host("NPN_HasMethod");
    return checkObject(obj, "NPN_HasMethod") && obj->_class->hasMethod && obj->_class->hasMethod(obj, id);
}
bool NPN_Enumerate(NPP, NPObject* obj, NPIdentifier** ids, uint32_t* count) {
    host("NPN_Enumerate");
    // enumerate exists only in NPClass version 2 and later, and construct (below) only in version
    // 3, so older classes are refused before the field is read.
    return checkObject(obj, "NPN_Enumerate") && obj->_class->structVersion >= 2 && obj->_class->enumerate &&
           obj->_class->enumerate(obj, ids, count);
}
bool NPN_Construct(NPP, NPObject* obj, const NPVariant* args, uint32_t argc, NPVariant* result) {
    host("NPN_Construct");
    *result = voidVariant();
    return checkObject(obj, "NPN_Construct") && obj->_class->structVersion >= 3 && obj->_class->construct &&
           obj->_class->construct(obj, args, argc, result);
}
void NPN_SetException(NPObject*, const char* message) {
    TestHost* h = host("NPN_SetException");
    // A null message is stored as an empty string.
    if (h) h->internals().lastException = message ? message : "";
}
void NPN_PushPopupsEnabledState(NPP, NPBool) { host("NPN_PushPopupsEnabledState"); }
void NPN_PopPopupsEnabledState(NPP) { host("NPN_PopPopupsEnabledState"); }

// One-shot GLib idle source: it runs the queued calls once and is then removed; runAsyncCalls
// clears asyncSource so the next queued call schedules a new one.
gboolean asyncDispatch(gpointer) {
    if (TestHost* h = TestHost::current()) runAsyncCalls(*h);
    return G_SOURCE_REMOVE;
}

// May be called from a plug-in thread, hence the lock. An idle source is added only when none is
// pending, so calls made in a burst share one dispatch on the main loop.
void NPN_PluginThreadAsyncCall(NPP npp, void (*fn)(void*), void* data) {
    TestHost* h = host("NPN_PluginThreadAsyncCall");
    if (!h) return;
    auto& in = h->internals();
    std::lock_guard<std::mutex> lock(in.asyncMutex);
    in.asyncQueue.push_back(AsyncCall{npp, fn, data});
    if (!in.asyncSource) in.asyncSource = g_idle_add(&asyncDispatch, nullptr);
}

NPError NPN_GetValueForURL(NPP npp, int32_t variable, const char*, char** value, uint32_t* len) {
    TestHost* h = host("NPN_GetValueForURL");
    if (!liveInstance(h, npp) || !value || !len) return INVALID_INSTANCE_ERROR;
    if (variable != 502) return GENERIC_ERROR;  // only the proxy is known
    static const char direct[] = "DIRECT";
    *value = static_cast<char*>(allocate(sizeof direct));
    if (!*value) return OUT_OF_MEMORY_ERROR;
    std::memcpy(*value, direct, sizeof direct);
    *len = sizeof direct - 1;
    return NO_ERROR;
}

}  // namespace

// The queue is swapped out under the lock and the calls are run with the lock released, so a
// callback that queues another call does not deadlock. Its call goes into the fresh queue with a
// new idle source, since asyncSource was reset.
void runAsyncCalls(TestHost& h) {
    auto& in = h.internals();
    std::deque<AsyncCall> calls;
    {
        std::lock_guard<std::mutex> lock(in.asyncMutex);
        calls.swap(in.asyncQueue);
        in.asyncSource = 0;
    }
    for (const auto& c : calls) {
        if (!liveInstance(&h, c.npp)) {
            // Browsers drop calls for instances that have gone.
            ++in.droppedAsync;
            continue;
        }
        c.fn(c.data);
    }
}

// Writes each browser function into the table at the offset its npn constant gives; together with
// the runtime entries, this is the whole set the host offers.
void fillBrowserEntries(unsigned char* t) {
    setEntry(t, npn::geturl, &NPN_GetURL);
    setEntry(t, npn::posturl, &NPN_PostURL);
    setEntry(t, npn::requestread, &NPN_RequestRead);
    setEntry(t, npn::newstream, &NPN_NewStream);
    setEntry(t, npn::write, &NPN_Write);
    setEntry(t, npn::destroystream, &NPN_DestroyStream);
    setEntry(t, npn::status, &NPN_Status);
    setEntry(t, npn::uagent, &NPN_UserAgent);
    setEntry(t, npn::memalloc, &NPN_MemAlloc);
    setEntry(t, npn::memfree, &NPN_MemFree);
    setEntry(t, npn::memflush, &NPN_MemFlush);
    setEntry(t, npn::geturlnotify, &NPN_GetURLNotify);
    setEntry(t, npn::posturlnotify, &NPN_PostURLNotify);
    setEntry(t, npn::getvalue, &NPN_GetValue);
    setEntry(t, npn::setvalue, &NPN_SetValue);
    setEntry(t, npn::invalidaterect, &NPN_InvalidateRect);
    setEntry(t, npn::invalidateregion, &NPN_InvalidateRegion);
    setEntry(t, npn::forceredraw, &NPN_ForceRedraw);
    setEntry(t, npn::getstringidentifier, &NPN_GetStringIdentifier);
    setEntry(t, npn::getstringidentifiers, &NPN_GetStringIdentifiers);
    setEntry(t, npn::getintidentifier, &NPN_GetIntIdentifier);
    setEntry(t, npn::identifierisstring, &NPN_IdentifierIsString);
    setEntry(t, npn::utf8fromidentifier, &NPN_UTF8FromIdentifier);
    setEntry(t, npn::intfromidentifier, &NPN_IntFromIdentifier);
    setEntry(t, npn::createobject, &NPN_CreateObject);
    setEntry(t, npn::retainobject, &NPN_RetainObject);
    setEntry(t, npn::releaseobject, &NPN_ReleaseObject);
    setEntry(t, npn::invoke, &NPN_Invoke);
    setEntry(t, npn::invokeDefault, &NPN_InvokeDefault);
    setEntry(t, npn::evaluate, &NPN_Evaluate);
    setEntry(t, npn::getproperty, &NPN_GetProperty);
    setEntry(t, npn::setproperty, &NPN_SetProperty);
    setEntry(t, npn::removeproperty, &NPN_RemoveProperty);
    setEntry(t, npn::hasproperty, &NPN_HasProperty);
    setEntry(t, npn::hasmethod, &NPN_HasMethod);
    setEntry(t, npn::releasevariantvalue, &NPN_ReleaseVariantValue);
    setEntry(t, npn::setexception, &NPN_SetException);
    setEntry(t, npn::pushpopupsenabledstate, &NPN_PushPopupsEnabledState);
    setEntry(t, npn::poppopupsenabledstate, &NPN_PopPopupsEnabledState);
    setEntry(t, npn::enumerate, &NPN_Enumerate);
    setEntry(t, npn::pluginthreadasynccall, &NPN_PluginThreadAsyncCall);
    setEntry(t, npn::construct, &NPN_Construct);
    setEntry(t, npn::getvalueforurl, &NPN_GetValueForURL);
}

}  // namespace nphost
