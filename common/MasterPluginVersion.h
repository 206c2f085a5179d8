#pragma once
// The version of the product's main plug-in as installed in the system
// plug-in directory, read from its file name. Runs a shell pipeline and waits
// for it on the calling thread (the browser's main thread): meant for rare,
// user-driven calls. Raises nothing.
#include <string>

namespace qmkhelpers {

// The first line that
//   ls "/usr/lib64/mozilla/plugins"| grep -i qmkplugin | cut -d '_' -f2 | cut -d '.' -f1-4
// prints, at most 49 characters and with its newline when it has one; empty
// when the pipeline prints nothing or cannot be started.
std::string getMasterPluginVersion();

}  // namespace qmkhelpers
