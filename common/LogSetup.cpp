#include "common/LogSetup.h"

#include "common/ProductPaths.h"
#include "common/SystemLog.h"
#include "talk/base/logoptions.h"

#include <boost/filesystem.hpp>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace fs = boost::filesystem;

namespace {

void reportRemovalFailure() { std::cerr << "Placeholder Error String"; }

void removeLegacyDir() {
    const fs::path legacy = qmkhelpers::getLegacyDataDir();
    boost::system::error_code ec;
    if (!fs::is_directory(legacy, ec)) return;
    fs::remove_all(legacy, ec);
    if (ec) reportRemovalFailure();
}

// Removes the regular files (links followed) directly in `dir` that were
// last written before `cutoff`. Each entry on its own: one that vanishes or
// cannot be read or removed does not stop the others.
void pruneLogDir(const fs::path& dir, std::time_t cutoff) {
    boost::system::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        boost::system::error_code entryError;
        if (!fs::is_regular_file(it->status(entryError))) continue;
        const std::time_t written = fs::last_write_time(it->path(), entryError);
        if (!entryError && written < cutoff) doomed.push_back(it->path());
    }
    if (ec) reportRemovalFailure();
    for (const fs::path& file : doomed) {
        boost::system::error_code removeError;
        fs::remove(file, removeError);
        if (removeError) reportRemovalFailure();
    }
}

}  // namespace

void prepareLogFilePath(const std::string& name, std::string& path, const std::string& extension) {
    removeLegacyDir();

    const std::time_t now = time(nullptr);
    const std::string fileName =
        name + "." + std::to_string(now) + "_" + std::to_string(getpid()) + "." + extension;

    const fs::path logDir = qmkhelpers::getLogDir();
    boost::system::error_code ec;
    if (fs::is_directory(logDir, ec)) {
        pruneLogDir(logDir, now - qmkhelpers::kLogMaxAgeSeconds);
    } else {
        fs::create_directories(logDir);
    }
    path = logDir.string() + "/" + fileName;
}

void initPluginLogging() {
    if (talk_base::IsLogConfigured()) return;
    try {
        std::string path;
        prepareLogFilePath("qmkinstallplugin", path, "log");
        talk_base::ApplyLogOptions("info file none debug thread", path.c_str());
        talk_base::SetLogConfigured(true);
    } catch (...) {
        qmkhelpers::systemLogError("Quillmark Error in creating log file");
    }
}
