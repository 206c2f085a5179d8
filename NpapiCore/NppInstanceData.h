#pragma once
// What the binding keeps for one browser instance, by address in its NPP's
// pdata: the instance's browser host and plug-in object. NPP_New makes it
// once both exist; NPP_Destroy (or a failing NPP_New) clears pdata and
// deletes it. It is the only owner the binding keeps of the plug-in object.
// Main thread only, unlocked.
#include "NpapiCore/NpapiBrowserHost.h"
#include "NpapiCore/NpapiPlugin.h"

#include <stdexcept>

namespace FB {
namespace Npapi {

struct NppInstanceData {
    NpapiBrowserHostPtr host;
    NpapiPluginPtr plugin;
};

// Plug-in creation may raise it to say the plug-in cannot work in this
// browser: NPP_New answers NPERR_INCOMPATIBLE_VERSION_ERROR.
class PluginCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Npapi
}  // namespace FB
