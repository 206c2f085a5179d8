// The host's wrappers of the browser's functions: each calls the entry of
// the instance's table with the instance's NPP, or answers a fixed default
// when the browser did not give it (or the host has shut down).
#include "NpapiCore/NpapiBrowserHost.h"

namespace FB {
namespace Npapi {

// Every wrapper here first calls requireMainThread, then forwards to the browser's table entry
// with the instance's npp. A missing entry gives a fixed fallback instead of a call. For URL
// requests that fallback is NPERR_GENERIC_ERROR, which makeStream treats like any other refusal.
NPError NpapiBrowserHost::npnGetURL(const char* url, const char* target) {
    requireMainThread();
    return browserFuncs.geturl ? browserFuncs.geturl(npp, url, target) : NPERR_GENERIC_ERROR;
}

NPError NpapiBrowserHost::npnPostURL(const char* url, const char* target, uint32_t len, const char* buf, NPBool file) {
    requireMainThread();
    return browserFuncs.posturl ? browserFuncs.posturl(npp, url, target, len, buf, file) : NPERR_GENERIC_ERROR;
}

// notifyData passes through untouched. The browser returns it in NPP_NewStream and NPP_URLNotify,
// where NpapiPlugin reads it as the NpapiStream's address.
NPError NpapiBrowserHost::npnGetURLNotify(const char* url, const char* target, void* notifyData) {
    requireMainThread();
    return browserFuncs.geturlnotify ? browserFuncs.geturlnotify(npp, url, target, notifyData) : NPERR_GENERIC_ERROR;
}

NPError NpapiBrowserHost::npnPostURLNotify(const char* url, const char* target, uint32_t len, const char* buf,
                                           NPBool file, void* notifyData) {
    requireMainThread();
    return browserFuncs.posturlnotify ? browserFuncs.posturlnotify(npp, url, target, len, buf, file, notifyData)
                                      : NPERR_GENERIC_ERROR;
}

// The browser's requestread takes no NPP; the stream itself names the instance.
NPError NpapiBrowserHost::npnRequestRead(NPStream* stream, NPByteRange* rangeList) {
    requireMainThread();
    return browserFuncs.requestread ? browserFuncs.requestread(stream, rangeList) : NPERR_GENERIC_ERROR;
}

NPError NpapiBrowserHost::npnNewStream(NPMIMEType type, const char* target, NPStream** stream) {
    requireMainThread();
    return browserFuncs.newstream ? browserFuncs.newstream(npp, type, target, stream) : NPERR_GENERIC_ERROR;
}

int32_t NpapiBrowserHost::npnWrite(NPStream* stream, int32_t len, void* buffer) {
    requireMainThread();
    // A missing write entry answers 0, meaning no bytes accepted, rather than a negative error.
    return browserFuncs.write ? browserFuncs.write(npp, stream, len, buffer) : 0;
}

NPError NpapiBrowserHost::npnDestroyStream(NPStream* stream, NPReason reason) {
    requireMainThread();
    return browserFuncs.destroystream ? browserFuncs.destroystream(npp, stream, reason) : NPERR_GENERIC_ERROR;
}

// Both value calls fall back to NPERR_GENERIC_ERROR. initInstance ignores what npnSetValue
// returns.
NPError NpapiBrowserHost::npnGetValue(NPNVariable variable, void* value) {
    requireMainThread();
    return browserFuncs.getvalue ? browserFuncs.getvalue(npp, variable, value) : NPERR_GENERIC_ERROR;
}

NPError NpapiBrowserHost::npnSetValue(NPPVariable variable, void* value) {
    requireMainThread();
    return browserFuncs.setvalue ? browserFuncs.setvalue(npp, variable, value) : NPERR_GENERIC_ERROR;
}

// The URL-value and authentication calls answer NPERR_INCOMPATIBLE_VERSION_ERROR when their entry
// is missing, keeping a browser without them apart from one that failed. proxySettingsForUrl falls
// back to BrowserHost's own answer on exactly this code.
NPError NpapiBrowserHost::npnGetValueForURL(NPNURLVariable variable, const char* url, char** value, uint32_t* len) {
    requireMainThread();
    return browserFuncs.getvalueforurl ? browserFuncs.getvalueforurl(npp, variable, url, value, len)
                                       : NPERR_INCOMPATIBLE_VERSION_ERROR;
}

NPError NpapiBrowserHost::npnSetValueForURL(NPNURLVariable variable, const char* url, const char* value,
                                            uint32_t len) {
    requireMainThread();
    return browserFuncs.setvalueforurl ? browserFuncs.setvalueforurl(npp, variable, url, value, len)
                                       : NPERR_INCOMPATIBLE_VERSION_ERROR;
}

// On success the browser fills username and password with buffers of its own, as it does for
// npnGetValueForURL, whose result proxySettingsForUrl frees with npnMemFree.
NPError NpapiBrowserHost::npnGetAuthenticationInfo(const char* protocol, const char* host, int32_t port,
                                                   const char* scheme, const char* realm, char** username,
                                                   uint32_t* ulen, char** password, uint32_t* plen) {
    requireMainThread();
    return browserFuncs.getauthenticationinfo
               ? browserFuncs.getauthenticationinfo(npp, protocol, host, port, scheme, realm, username, ulen, password,
                                                    plen)
               : NPERR_INCOMPATIBLE_VERSION_ERROR;
}

// Answers null when the entry is missing, so callers must check before building a string from it.
const char* NpapiBrowserHost::npnUserAgent() {
    requireMainThread();
    return browserFuncs.uagent ? browserFuncs.uagent(npp) : nullptr;
}

void NpapiBrowserHost::npnStatus(const char* message) {
    requireMainThread();
    if (browserFuncs.status) browserFuncs.status(npp, message);
}

void NpapiBrowserHost::npnInvalidateRect(NPRect* rect) {
    requireMainThread();
    if (browserFuncs.invalidaterect) browserFuncs.invalidaterect(npp, rect);
}

// Passes the address of its own parameter, which is valid only for the duration of the call.
void NpapiBrowserHost::npnInvalidateRect(NPRect rect) { npnInvalidateRect(&rect); }

void NpapiBrowserHost::npnInvalidateRegion(NPRegion region) {
    requireMainThread();
    if (browserFuncs.invalidateregion) browserFuncs.invalidateregion(npp, region);
}

void NpapiBrowserHost::npnForceRedraw() {
    requireMainThread();
    if (browserFuncs.forceredraw) browserFuncs.forceredraw(npp);
}

void NpapiBrowserHost::npnPushPopupsEnabledState(NPBool enabled) {
    requireMainThread();
    if (browserFuncs.pushpopupsenabledstate) browserFuncs.pushpopupsenabledstate(npp, enabled);
}

void NpapiBrowserHost::npnPopPopupsEnabledState() {
    requireMainThread();
    if (browserFuncs.poppopupsenabledstate) browserFuncs.poppopupsenabledstate(npp);
}

// The scripting calls answer false when their entry is missing and leave any result untouched. A
// false return therefore gives the caller nothing to release.
bool NpapiBrowserHost::npnEvaluate(NPObject* object, NPString* script, NPVariant* result) {
    requireMainThread();
    return browserFuncs.evaluate ? browserFuncs.evaluate(npp, object, script, result) : false;
}

// Null when the browser cannot create objects.
NPObject* NpapiBrowserHost::npnCreateObject(NPClass* npClass) {
    requireMainThread();
    return browserFuncs.createobject ? browserFuncs.createobject(npp, npClass) : nullptr;
}

bool NpapiBrowserHost::npnHasMethod(NPObject* object, NPIdentifier name) {
    requireMainThread();
    return browserFuncs.hasmethod ? browserFuncs.hasmethod(npp, object, name) : false;
}

bool NpapiBrowserHost::npnHasProperty(NPObject* object, NPIdentifier name) {
    requireMainThread();
    return browserFuncs.hasproperty ? browserFuncs.hasproperty(npp, object, name) : false;
}

bool NpapiBrowserHost::npnGetProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
    requireMainThread();
    return browserFuncs.getproperty ? browserFuncs.getproperty(npp, object, name, result) : false;
}

bool NpapiBrowserHost::npnSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
    requireMainThread();
    return browserFuncs.setproperty ? browserFuncs.setproperty(npp, object, name, value) : false;
}

bool NpapiBrowserHost::npnRemoveProperty(NPObject* object, NPIdentifier name) {
    requireMainThread();
    return browserFuncs.removeproperty ? browserFuncs.removeproperty(npp, object, name) : false;
}

bool NpapiBrowserHost::npnInvoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                 NPVariant* result) {
    requireMainThread();
    return browserFuncs.invoke ? browserFuncs.invoke(npp, object, name, args, argCount, result) : false;
}

bool NpapiBrowserHost::npnInvokeDefault(NPObject* object, const NPVariant* args, uint32_t argCount,
                                        NPVariant* result) {
    requireMainThread();
    return browserFuncs.invokeDefault ? browserFuncs.invokeDefault(npp, object, args, argCount, result) : false;
}

bool NpapiBrowserHost::npnEnumerate(NPObject* object, NPIdentifier** identifiers, uint32_t* count) {
    requireMainThread();
    return browserFuncs.enumerate ? browserFuncs.enumerate(npp, object, identifiers, count) : false;
}

bool NpapiBrowserHost::npnConstruct(NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    requireMainThread();
    return browserFuncs.construct ? browserFuncs.construct(npp, object, args, argCount, result) : false;
}

// The browser's setexception takes no NPP; the object stands alone.
void NpapiBrowserHost::npnSetException(NPObject* object, const NPUTF8* message) {
    requireMainThread();
    if (browserFuncs.setexception) browserFuncs.setexception(object, message);
}

// This is the one wrapper that skips requireMainThread. It reads its entry through
// asyncCallEntry's load rather than browserFuncs, so it can be called from other threads and can
// find the entry cleared after shutdown.
void NpapiBrowserHost::npnPluginThreadAsyncCall(void (*function)(void*), void* userData) {
    const NPN_PluginThreadAsyncCallProc entry = asyncCallEntry.load();
    // With no entry the call is dropped: function never runs, and nothing here releases userData.
    if (entry) entry(npp, function, userData);
}

uint32_t NpapiBrowserHost::npnScheduleTimer(uint32_t interval, NPBool repeat,
                                            void (*timerFunc)(NPP, uint32_t timerID)) {
    requireMainThread();
    // 0 is returned as the timer ID when nothing was scheduled.
    return browserFuncs.scheduletimer ? browserFuncs.scheduletimer(npp, interval, repeat, timerFunc) : 0;
}

void NpapiBrowserHost::npnUnscheduleTimer(uint32_t timerID) {
    requireMainThread();
    // Without the entry, unscheduling does nothing, so the timer ID is simply forgotten.
    if (browserFuncs.unscheduletimer) browserFuncs.unscheduletimer(npp, timerID);
}

}  // namespace Npapi
}  // namespace FB
