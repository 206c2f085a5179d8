/*
 * Copies the browser's NPAPI function table into the plug-in's own table, entry by entry, so that
 * only entries the browser's table actually holds are read. Each entry is copied only when it lies
 * wholly inside the browser's stated size. The later groups are also copied only when the
 * browser's version reaches the matching constant. An entry that fails either test keeps whatever
 * the destination already held.
 */
#include "NpapiCore/NpapiPluginModule.h"

#include <cstddef>

namespace FB {
namespace Npapi {

void copyBrowserFuncTable(NPNetscapeFuncs* destination, const NPNetscapeFuncs* source) {
    const uint16_t version = source->version;  // a whole number, not major and minor
    // An older browser's table is shorter than ours: whatever lies past its
    // size is not part of it, whatever its version claims.
    const std::size_t size = source->size;
    // The destination's size and version are taken from the browser's table, not from ours.
    destination->size = source->size;
    destination->version = source->version;
// An entry is copied only when its end fits within size. For example, an entry at offset 200 that
// is 8 bytes wide is copied for a size of 208 or more and skipped for 207.
#define NPAPI_COPY_ENTRY(entry)                                                          \
    if (offsetof(NPNetscapeFuncs, entry) + sizeof(destination->entry) <= size) \
    destination->entry = source->entry

    NPAPI_COPY_ENTRY(geturl);
    NPAPI_COPY_ENTRY(posturl);
    NPAPI_COPY_ENTRY(requestread);
    NPAPI_COPY_ENTRY(newstream);
    NPAPI_COPY_ENTRY(write);
    NPAPI_COPY_ENTRY(destroystream);
    NPAPI_COPY_ENTRY(status);
    NPAPI_COPY_ENTRY(uagent);
    NPAPI_COPY_ENTRY(memalloc);
    NPAPI_COPY_ENTRY(memfree);
    NPAPI_COPY_ENTRY(memflush);
    NPAPI_COPY_ENTRY(reloadplugins);
    NPAPI_COPY_ENTRY(geturlnotify);
    NPAPI_COPY_ENTRY(posturlnotify);
    NPAPI_COPY_ENTRY(getvalue);
    NPAPI_COPY_ENTRY(setvalue);
    NPAPI_COPY_ENTRY(invalidaterect);
    NPAPI_COPY_ENTRY(invalidateregion);
    NPAPI_COPY_ENTRY(forceredraw);
    NPAPI_COPY_ENTRY(getstringidentifier);
    NPAPI_COPY_ENTRY(getstringidentifiers);
    NPAPI_COPY_ENTRY(getintidentifier);
    NPAPI_COPY_ENTRY(identifierisstring);
    NPAPI_COPY_ENTRY(utf8fromidentifier);
    NPAPI_COPY_ENTRY(intfromidentifier);
    NPAPI_COPY_ENTRY(createobject);
    NPAPI_COPY_ENTRY(retainobject);
    NPAPI_COPY_ENTRY(releaseobject);
    NPAPI_COPY_ENTRY(invoke);
    NPAPI_COPY_ENTRY(invokeDefault);
    NPAPI_COPY_ENTRY(evaluate);
    NPAPI_COPY_ENTRY(getproperty);
    NPAPI_COPY_ENTRY(setproperty);
    NPAPI_COPY_ENTRY(removeproperty);
    NPAPI_COPY_ENTRY(hasproperty);
    NPAPI_COPY_ENTRY(hasmethod);
    NPAPI_COPY_ENTRY(releasevariantvalue);
    NPAPI_COPY_ENTRY(setexception);
    NPAPI_COPY_ENTRY(construct);  // whatever the version
    // The version gates come on top of the size test: an entry needs both a new enough version and
    // room in the browser's table.
    if (version >= kBrowserVersionPopupState) {
        NPAPI_COPY_ENTRY(pushpopupsenabledstate);
        NPAPI_COPY_ENTRY(poppopupsenabledstate);
    }
    if (version >= kBrowserVersionEnumerate) NPAPI_COPY_ENTRY(enumerate);
    if (version >= kBrowserVersionAsyncCall) NPAPI_COPY_ENTRY(pluginthreadasynccall);
    if (version >= kBrowserVersionValueForUrl) {
        NPAPI_COPY_ENTRY(getvalueforurl);
        NPAPI_COPY_ENTRY(setvalueforurl);
        NPAPI_COPY_ENTRY(getauthenticationinfo);
    }
    if (version >= kBrowserVersionTimers) {
        NPAPI_COPY_ENTRY(scheduletimer);
        NPAPI_COPY_ENTRY(unscheduletimer);
    }
#undef NPAPI_COPY_ENTRY
}

}  // namespace Npapi
}  // namespace FB
