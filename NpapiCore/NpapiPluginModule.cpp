/*
 * Connects the plug-in to the browser's two NPAPI function tables. fillPluginFuncTable hands the
 * browser the static NPP callbacks, and takeBrowserFuncTable copies the browser's table into
 * browserFuncs. Each npn wrapper then calls its browserFuncs entry only when that entry is set,
 * and otherwise returns the fixed default listed in the header. identifierText combines
 * npnUTF8FromIdentifier with npnMemFree, so the text the browser allocated is released through the
 * browser's own allocator.
 */
#include "NpapiCore/NpapiPluginModule.h"

#include <cstddef>
#include <cstring>

namespace FB {
namespace Npapi {

NpapiPluginModule::NpapiPluginModule() : creatorThread(pthread_self()) {
    // Every entry starts null and version starts at 0, so before takeBrowserFuncTable each wrapper
    // returns its default and queryVersions reports browser version 0.0.
    std::memset(&browserFuncs, 0, sizeof(browserFuncs));
}

NpapiPluginModule::~NpapiPluginModule() {}

void NpapiPluginModule::fillPluginFuncTable(NPPluginFuncs* table) {
    // A browser's table may be older and shorter than ours: nothing is
    // written past its size.
    const std::size_t size = table->size;
// An entry is written only if the whole field fits inside the browser's stated size; for example,
// a table whose size ends right after write gets newp through write, and print onward stays
// untouched.
#define NPAPI_FILL_ENTRY(entry, callback) \
    if (offsetof(NPPluginFuncs, entry) + sizeof(table->entry) <= size) table->entry = &callback
    NPAPI_FILL_ENTRY(newp, NPP_New);
    NPAPI_FILL_ENTRY(destroy, NPP_Destroy);
    NPAPI_FILL_ENTRY(setwindow, NPP_SetWindow);
    NPAPI_FILL_ENTRY(newstream, NPP_NewStream);
    NPAPI_FILL_ENTRY(destroystream, NPP_DestroyStream);
    NPAPI_FILL_ENTRY(asfile, NPP_StreamAsFile);
    NPAPI_FILL_ENTRY(writeready, NPP_WriteReady);
    NPAPI_FILL_ENTRY(write, NPP_Write);
    NPAPI_FILL_ENTRY(print, NPP_Print);
    NPAPI_FILL_ENTRY(event, NPP_HandleEvent);
    NPAPI_FILL_ENTRY(urlnotify, NPP_URLNotify);
    NPAPI_FILL_ENTRY(getvalue, NPP_GetValue);
    NPAPI_FILL_ENTRY(setvalue, NPP_SetValue);
#undef NPAPI_FILL_ENTRY
}

// Entries the browser's version or size does not provide keep their previous value, which is null
// after the constructor.
void NpapiPluginModule::takeBrowserFuncTable(const NPNetscapeFuncs* table) { copyBrowserFuncTable(&browserFuncs, table); }

void NpapiPluginModule::queryVersions(int* pluginMajor, int* pluginMinor, int* browserMajor, int* browserMinor) const {
    *pluginMajor = NP_VERSION_MAJOR;
    *pluginMinor = NP_VERSION_MINOR;
    *browserMajor = browserFuncs.version >> 8;
    *browserMinor = browserFuncs.version & 0xff;
}

std::string NpapiPluginModule::identifierText(NPIdentifier identifier) {
    NPUTF8* text = npnUTF8FromIdentifier(identifier);
    // The text is copied into the std::string before the browser's buffer is freed; a null text
    // gives an empty string.
    std::string result = text ? std::string(text) : std::string();
    npnMemFree(text);
    return result;
}

void* NpapiPluginModule::npnMemAlloc(uint32_t size) {
    // Callers must be ready for null here, both when the browser has no allocator and when the
    // allocation fails.
    return browserFuncs.memalloc ? browserFuncs.memalloc(size) : nullptr;
}

void NpapiPluginModule::npnMemFree(void* block) {
    if (browserFuncs.memfree) browserFuncs.memfree(block);
}

uint32_t NpapiPluginModule::npnMemFlush(uint32_t size) {
    requireMainThread();
    return browserFuncs.memflush ? browserFuncs.memflush(size) : 0;
}

void NpapiPluginModule::npnReloadPlugins(NPBool reloadPages) {
    requireMainThread();
    if (browserFuncs.reloadplugins) browserFuncs.reloadplugins(reloadPages);
}

void NpapiPluginModule::npnReleaseVariantValue(NPVariant* variant) {
    requireMainThread();
    if (browserFuncs.releasevariantvalue) browserFuncs.releasevariantvalue(variant);
}

NPIdentifier NpapiPluginModule::npnGetStringIdentifier(const NPUTF8* name) {
    requireMainThread();
    return browserFuncs.getstringidentifier ? browserFuncs.getstringidentifier(name) : nullptr;
}

void NpapiPluginModule::npnGetStringIdentifiers(const NPUTF8** names, int32_t count, NPIdentifier* identifiers) {
    requireMainThread();
    if (browserFuncs.getstringidentifiers) browserFuncs.getstringidentifiers(names, count, identifiers);
}

NPIdentifier NpapiPluginModule::npnGetIntIdentifier(int32_t value) {
    requireMainThread();
    return browserFuncs.getintidentifier ? browserFuncs.getintidentifier(value) : nullptr;
}

bool NpapiPluginModule::npnIdentifierIsString(NPIdentifier identifier) {
    requireMainThread();
    return browserFuncs.identifierisstring ? browserFuncs.identifierisstring(identifier) : true;
}

NPUTF8* NpapiPluginModule::npnUTF8FromIdentifier(NPIdentifier identifier) {
    requireMainThread();
    return browserFuncs.utf8fromidentifier ? browserFuncs.utf8fromidentifier(identifier) : nullptr;
}

int32_t NpapiPluginModule::npnIntFromIdentifier(NPIdentifier identifier) {
    requireMainThread();
    return browserFuncs.intfromidentifier ? browserFuncs.intfromidentifier(identifier) : 1;
}

NPObject* NpapiPluginModule::npnRetainObject(NPObject* object) {
    requireMainThread();
    // Without a browser entry the object comes back unchanged and its reference count is not
    // raised.
    return browserFuncs.retainobject ? browserFuncs.retainobject(object) : object;
}

void NpapiPluginModule::npnReleaseObject(NPObject* object) {
    requireMainThread();
    if (browserFuncs.releaseobject) browserFuncs.releaseobject(object);
}

}  // namespace Npapi
}  // namespace FB
