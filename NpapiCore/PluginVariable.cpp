/*
 * Converts a raw 32-bit variable number from the browser into NPPVariable or NPNVariable only
 * after matching it against an explicit list of enumerators, so no unlisted number is ever cast to
 * the enumeration. Each function writes its out-parameter only on a match.
 */
#include "NpapiCore/PluginVariable.h"

namespace FB {
namespace Npapi {

bool namedPluginVariable(int32_t number, NPPVariable& variable) {
    switch (number) {
        case NPPVpluginNameString:
        case NPPVpluginDescriptionString:
        case NPPVpluginWindowBool:
        case NPPVpluginTransparentBool:
        case NPPVjavaClass:
        case NPPVpluginWindowSize:
        case NPPVpluginTimerInterval:
        case NPPVpluginScriptableInstance:
        case NPPVpluginScriptableIID:
        case NPPVjavascriptPushCallerBool:
        case NPPVpluginKeepLibraryInMemory:
        case NPPVpluginNeedsXEmbed:
        case NPPVpluginScriptableNPObject:
        case NPPVformValue:
            // The cast is reached only through a case label, so the number is one of the listed
            // enumerators.
            variable = static_cast<NPPVariable>(number);
            return true;
        // Any other number returns false and leaves variable unchanged; the caller treats it as a
        // variable the plug-in does not know.
        default: return false;
    }
}

bool namedBrowserVariable(int32_t number, NPNVariable& variable) {
    switch (number) {
        case NPNVxDisplay:
        case NPNVxtAppContext:
        case NPNVnetscapeWindow:
        case NPNVjavascriptEnabledBool:
        case NPNVasdEnabledBool:
        case NPNVisOfflineBool:
        case NPNVserviceManager:
        case NPNVDOMElement:
        case NPNVDOMWindow:
        case NPNVToolkit:
        case NPNVSupportsXEmbedBool:
        case NPNVWindowNPObject:
        case NPNVPluginElementNPObject:
        case NPNVSupportsWindowless:
        case NPNVprivateModeBool:
            variable = static_cast<NPNVariable>(number);
            return true;
        // As above: no match returns false and variable keeps its prior value.
        default: return false;
    }
}

}  // namespace Npapi
}  // namespace FB
