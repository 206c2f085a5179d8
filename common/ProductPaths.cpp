/*
 * Most answers are literals or joins of them onto the user's home directory as FB::System gives
 * it. The one piece of shared state is the log base name, kept behind a mutex so that setting and
 * reading it may happen on different threads. getNewestLogFile walks the log directory anew on
 * each call.
 */
#include "common/ProductPaths.h"

#include "PluginCore/X11/SystemHelpers.h"

#include <boost/filesystem.hpp>
#include <map>
#include <mutex>

namespace qmkhelpers {

namespace fs = boost::filesystem;

namespace {

// Guards g_logBaseName only; getCurrentLogFile computes the directory before locking, so the lock
// covers just the join.
std::mutex g_baseNameMutex;
std::string g_logBaseName;

}  // namespace

std::string getPluginVersion() { return "2.2.42.5"; }
std::string getSystemPluginDir() { return "/usr/lib64/mozilla/plugins"; }
std::string getMasterPluginName() { return "qmkplugin"; }
std::string getBrowserLabel() { return "Browser"; }
std::string getLogDirName() { return "logs"; }

std::string getConfigRoot() {
    return FB::System::localUserDataDirPath("") + "/.config/" + "Quillmark";
}

std::string getPluginDataDir() { return getConfigRoot() + "/" + "qmkinstallplugin"; }
std::string getDownloadDir() { return getPluginDataDir() + "/" + "downloads"; }
std::string getLogDir() { return getPluginDataDir() + "/" + "logs"; }

std::string getLegacyDataDir() {
    return FB::System::localUserDataDirPath("") + "/" + "Quillmark" + "/" + "Velto";
}

std::string getMasterPluginDir() { return getSystemPluginDir() + "/" + "." + getMasterPluginName(); }

std::string getMasterConfigFile() { return getMasterPluginDir() + "/" + "config" + "/" + "config.xml"; }

void setLogBaseName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_baseNameMutex);
    // The underscore is stored with the name, so an empty name gives "_", unlike the initial empty
    // value.
    g_logBaseName = name + "_";
}

std::string getCurrentLogFile() {
    const std::string dir = getLogDir();
    std::lock_guard<std::mutex> lock(g_baseNameMutex);
    return dir + "/" + g_logBaseName;
}

std::string getNewestLogFile() {
    const std::string dir = getLogDir();
    // Ordered by time; equal times keep the order they were met in, so the
    // last element is the newest, and of equal newest the last met.
    std::multimap<std::time_t, std::string> files;
    boost::system::error_code ec;
    // With the error_code overloads a missing or unreadable directory only sets ec, so the loop
    // never runs and the result is dir + "/".
    fs::recursive_directory_iterator it(dir, ec), end;
    while (!ec && it != end) {
        boost::system::error_code entryError;
        // The entry's own kind: a symbolic link, even one to a regular file, is not counted.
        if (fs::is_regular_file(it->symlink_status(entryError))) {
            const std::time_t written = fs::last_write_time(it->path(), entryError);
            if (!entryError) files.emplace(written, it->path().filename().string());
        }
        it.increment(ec);
    }
    return dir + "/" + (files.empty() ? std::string() : files.rbegin()->second);
}

std::string getTempDir() { return FB::System::tempDirPath(); }

void quoted(std::string& text) { text = "\"" + text + "\""; }

bool endsWith(const std::string& text, const std::string& tail) {
    // compare is reached only when tail fits, so text.size() - tail.size() cannot wrap.
    return tail.size() <= text.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace qmkhelpers
