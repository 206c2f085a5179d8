/*
 * Builds a shell pipeline from the system plug-in directory and the main plug-in's name, runs it
 * through ShellOutput and keeps its first output line.
 */
#include "common/MasterPluginVersion.h"

#include "common/ProductPaths.h"
#include "common/ShellOutput.h"
#include "talk/base/logging.h"

#include <cstdio>

namespace qmkhelpers {

std::string getMasterPluginVersion() {
    std::string command = "ls ";
    LOG(LS_INFO) << "non Red plugin" << command;
    std::string dir = getSystemPluginDir();
    quoted(dir);
    command += dir + "| grep -i " + getMasterPluginName() + " | cut -d '_' -f2 | cut -d '.' -f1-4";
    LOG(LS_INFO) << "Command is " << command;

    ShellOutput pipe(command);
    if (!pipe.stream()) {
        LOG(LS_INFO) << "Failed to get master plugin version";
        return "";
    }
    std::string version;
    // fgets keeps at most 49 bytes, so the rest of a longer line is never read.
    char line[50];
    if (std::fgets(line, sizeof line, pipe.stream())) {
        version = line;
        LOG(LS_INFO) << "Master plugin version is " << version;
    }
    return version;
}

}  // namespace qmkhelpers
