#pragma once
// FB::Npapi::NpapiPluginModule: the library's one NPAPI module. It keeps the
// library's copy of the browser's function table and wraps the browser
// functions for memory, identifiers, variants and object references; every
// browser host copies its table from here.
//
// Owned by the module registry (obtainModule / dropModule) and shared with
// every browser host made from it: a host keeps the module, and with it the
// browser's functions it releases objects and frees memory through, until
// the host itself goes, also past NP_Shutdown.
//
// Main thread only (the browser's), like the registry.
#include "npapi/Npapi.h"

#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <pthread.h>

namespace FB {
namespace Npapi {

class NpapiPlugin;

// Browser table versions from which further entries exist.
enum : uint16_t {
    kBrowserVersionPopupState = 16,
    kBrowserVersionEnumerate = 18,
    kBrowserVersionAsyncCall = 19,
    kBrowserVersionValueForUrl = 21,
    kBrowserVersionTimers = 23
};

// Copies from source into destination the entries the source's version
// provides and its size holds; the rest of destination stays as it was.
// Never copied: the Java entries and everything after NPN_UnscheduleTimer.
void copyBrowserFuncTable(NPNetscapeFuncs* destination, const NPNetscapeFuncs* source);

class NpapiPluginModule : public boost::enable_shared_from_this<NpapiPluginModule>, boost::noncopyable {
public:
    NpapiPluginModule();
    virtual ~NpapiPluginModule();

    // The module for key, made (with the process-wide start hooks when no
    // module exists) when there is none.
    static boost::shared_ptr<NpapiPluginModule> obtainModule(const void* key);
    // Takes the module for key out of the registry; when none is left, the
    // process-wide end hooks run. Hosts still holding it keep it alive.
    static void dropModule(const void* key);

    // Writes the thirteen NPP callbacks into the entries of table that lie
    // inside its size; size, version and everything else stay.
    void fillPluginFuncTable(NPPluginFuncs* table);
    void takeBrowserFuncTable(const NPNetscapeFuncs* table);
    const NPNetscapeFuncs& browserFuncTable() const { return browserFuncs; }
    // Used for browsers too old to run main-thread calls for the plug-in.
    void forgetAsyncCall() { browserFuncs.pluginthreadasynccall = nullptr; }

    void queryVersions(int* pluginMajor, int* pluginMinor, int* browserMajor, int* browserMinor) const;
    // The text of a string identifier; empty for an integer one or when the
    // browser gives none.
    std::string identifierText(NPIdentifier identifier);

    // A hook for the browser functions that belong on the main thread;
    // checks nothing.
    void requireMainThread() const {}

    // The browser's functions; an entry the browser did not give answers the
    // value named here and calls nothing.
    void* npnMemAlloc(uint32_t size);                            // NULL
    void npnMemFree(void* block);                                // frees nothing
    uint32_t npnMemFlush(uint32_t size);                         // 0
    void npnReloadPlugins(NPBool reloadPages);                   // nothing
    void npnReleaseVariantValue(NPVariant* variant);             // nothing
    NPIdentifier npnGetStringIdentifier(const NPUTF8* name);     // NULL
    void npnGetStringIdentifiers(const NPUTF8** names, int32_t count,
                                 NPIdentifier* identifiers);     // untouched
    NPIdentifier npnGetIntIdentifier(int32_t value);             // NULL
    bool npnIdentifierIsString(NPIdentifier identifier);         // true
    NPUTF8* npnUTF8FromIdentifier(NPIdentifier identifier);      // NULL
    int32_t npnIntFromIdentifier(NPIdentifier identifier);       // 1
    NPObject* npnRetainObject(NPObject* object);                 // object
    void npnReleaseObject(NPObject* object);                     // nothing

    // The plug-in object of an instance; empty without an instance or its
    // data.
    static boost::shared_ptr<NpapiPlugin> pluginFromInstance(NPP instance);

    // The plug-in's callbacks, as NP_Initialize hands them to the browser.
    // No exception leaves them: an NPError callback answers
    // NPERR_GENERIC_ERROR (NPP_New its own codes), NPP_WriteReady and
    // NPP_Write -1, the others return having done what they could.
    static NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                           char* argv[], NPSavedData* saved);
    static NPError NPP_Destroy(NPP instance, NPSavedData** save);
    static NPError NPP_SetWindow(NPP instance, NPWindow* window);
    static NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype);
    static NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
    static void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
    static int32_t NPP_WriteReady(NPP instance, NPStream* stream);
    static int32_t NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
    static void NPP_Print(NPP instance, NPPrint* platformPrint);
    static int16_t NPP_HandleEvent(NPP instance, void* event);
    static void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData);
    static NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value);
    static NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value);

private:
    NPNetscapeFuncs browserFuncs;
    pthread_t creatorThread;
};

typedef boost::shared_ptr<NpapiPluginModule> NpapiPluginModulePtr;

// What the browser may ask of the plug-in without an instance (NP_GetValue,
// NPP_GetValue with none): its name and its description, as zero-terminated
// texts that live for the whole process, written through value. Any other
// variable, and any number that names none: NPERR_GENERIC_ERROR and nothing
// written. The variable comes as the plain number the browser passed
// (PluginVariable.h).
NPError pluginValueWithoutInstance(int32_t variable, void* value);

}  // namespace Npapi
}  // namespace FB
