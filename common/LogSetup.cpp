#include "common/LogSetup.h"

#include "common/ProductPaths.h"
#include "common/SystemLog.h"
#include "talk/base/logoptions.h"

#include <boost/filesystem.hpp>
#include <cerrno>
#include <iostream>
#include <sys/stat.h>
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
        // One stat gives both the kind (links followed) and the time.
        struct stat info;
        if (::stat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (info.st_mtime < cutoff) doomed.push_back(it->path());
    }
    if (ec) reportRemovalFailure();
    // A file that vanished meanwhile is what we wanted anyway.
    for (const fs::path& file : doomed)
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) reportRemovalFailure();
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
