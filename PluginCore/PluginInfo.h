#pragma once
// What the plug-in tells the browser about itself: its name, the description
// of a MIME type as its MIME description gives it, and whether it may run
// windowed. Main thread only (the description table has no lock).
#include <map>
#include <string>

namespace FB {

// The MIME description the browser reads: type, no file extensions, the
// type's description.
extern const char* const pluginMimeDescription;

// "qmkinstallplugin", whatever the type.
std::string pluginDisplayName(const std::string& mimeType);

// The description that the MIME description gives for exactly this type
// (version suffix included, compared case-sensitively); "" for any other
// type, which is then remembered with that empty description.
std::string pluginDescriptionFor(const std::string& mimeType);

// When false the binding makes the plug-in windowless whatever the core asks.
bool windowedModeAllowed();

// Type to description, filled from the MIME description on first use.
std::map<std::string, std::string>& mimeDescriptionMap();

}  // namespace FB
