#pragma once
// The numbers of NPAPI on Linux x86-64: error and reason codes, stream and
// instance modes, and the variables that browser and plug-in query of each
// other. Variables marked with NP_ABI_MASK carry the GCC ABI bit, as every
// browser of this platform expects them.
#include "npapi/NpapiTypes.h"

extern "C" {

constexpr NPError NPERR_NO_ERROR = 0;
constexpr NPError NPERR_GENERIC_ERROR = 1;
constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
constexpr NPError NPERR_MODULE_LOAD_FAILED_ERROR = 4;
constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
constexpr NPError NPERR_INVALID_PLUGIN_ERROR = 6;
constexpr NPError NPERR_INVALID_PLUGIN_DIR_ERROR = 7;
constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;
constexpr NPError NPERR_INVALID_PARAM = 9;
constexpr NPError NPERR_INVALID_URL = 10;
constexpr NPError NPERR_FILE_NOT_FOUND = 11;
constexpr NPError NPERR_NO_DATA = 12;
constexpr NPError NPERR_STREAM_NOT_SEEKABLE = 13;

constexpr NPReason NPRES_DONE = 0;
constexpr NPReason NPRES_NETWORK_ERR = 1;
constexpr NPReason NPRES_USER_BREAK = 2;

// Stream types (NPP_NewStream's stype) and instance modes (NPP_New's mode).
constexpr uint16_t NP_NORMAL = 1;
constexpr uint16_t NP_SEEK = 2;
constexpr uint16_t NP_ASFILE = 3;
constexpr uint16_t NP_ASFILEONLY = 4;
constexpr uint16_t NP_EMBED = 1;
constexpr uint16_t NP_FULL = 2;

// The plug-in's NPAPI version.
enum { NP_VERSION_MAJOR = 0, NP_VERSION_MINOR = 27 };

#define NP_ABI_MASK 0x10000000

// What the plug-in asks the browser (NPN_GetValue).
enum NPNVariable {
    NPNVxDisplay = 1,
    NPNVxtAppContext = 2,
    NPNVnetscapeWindow = 3,
    NPNVjavascriptEnabledBool = 4,
    NPNVasdEnabledBool = 5,
    NPNVisOfflineBool = 6,
    NPNVserviceManager = 10 | NP_ABI_MASK,
    NPNVDOMElement = 11 | NP_ABI_MASK,
    NPNVDOMWindow = 12 | NP_ABI_MASK,
    NPNVToolkit = 13 | NP_ABI_MASK,
    NPNVSupportsXEmbedBool = 14,
    NPNVWindowNPObject = 15,
    NPNVPluginElementNPObject = 16,
    NPNVSupportsWindowless = 17,
    NPNVprivateModeBool = 18
};

enum NPNToolkitType { NPNVGtk12 = 1, NPNVGtk2 = 2 };

// What the browser asks the plug-in (NPP_GetValue, NP_GetValue).
enum NPPVariable {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2,
    NPPVpluginWindowBool = 3,
    NPPVpluginTransparentBool = 4,
    NPPVjavaClass = 5,
    NPPVpluginWindowSize = 6,
    NPPVpluginTimerInterval = 7,
    NPPVpluginScriptableInstance = 10 | NP_ABI_MASK,
    NPPVpluginScriptableIID = 11,
    NPPVjavascriptPushCallerBool = 12,
    NPPVpluginKeepLibraryInMemory = 13,
    NPPVpluginNeedsXEmbed = 14,
    NPPVpluginScriptableNPObject = 15,
    NPPVformValue = 16
};

enum NPNURLVariable { NPNURLVCookie = 501, NPNURLVProxy = 502 };

// Used only in the signatures of browser entries this plug-in never calls.
enum NPCoordinateSpace { NPCoordinateSpacePlugin = 1 };
enum NPFocusDirection { NPFocusNext = 0 };

}  // extern "C"

static_assert(sizeof(NPNVariable) == 4 && sizeof(NPPVariable) == 4, "NPAPI enums are 4 bytes");
static_assert(sizeof(NPNURLVariable) == 4 && sizeof(NPNToolkitType) == 4, "NPAPI enums are 4 bytes");
static_assert(sizeof(NPCoordinateSpace) == 4 && sizeof(NPFocusDirection) == 4, "NPAPI enums are 4 bytes");
