#include "PluginCore/PluginInfo.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <vector>

namespace FB {

const char* const pluginMimeDescription =
    "application/x-qmkinstallplugin,version=2.2.42.5::Quillmark Installation Plugin;";

namespace {

bool descriptionsRead = false;

// Entries split at ";", fields at ":": type, extensions, description. An
// entry without a description (the empty text after the last ";") is none.
void readDescriptions(std::map<std::string, std::string>& descriptions) {
    std::vector<std::string> entries;
    boost::split(entries, pluginMimeDescription, boost::is_any_of(";"));
    for (const std::string& entry : entries) {
        std::vector<std::string> fields;
        boost::split(fields, entry, boost::is_any_of(":"));
        if (fields.size() >= 3) descriptions[fields[0]] = fields[2];
    }
}

}  // namespace

std::map<std::string, std::string>& mimeDescriptionMap() {
    static std::map<std::string, std::string> descriptions;
    return descriptions;
}

std::string pluginDisplayName(const std::string&) { return "qmkinstallplugin"; }

std::string pluginDescriptionFor(const std::string& mimeType) {
    std::map<std::string, std::string>& descriptions = mimeDescriptionMap();
    if (!descriptionsRead) {
        // A failed allocation leaves the flag down: the next call reads again.
        readDescriptions(descriptions);
        descriptionsRead = true;
    }
    try {
        // An unknown type is remembered with the empty description.
        return descriptions[mimeType];
    } catch (...) {
        return "Unknown Description";
    }
}

bool windowedModeAllowed() { return true; }

}  // namespace FB
