#pragma once
// The product's fixed texts and every directory and file name the plug-in
// uses, plus two small text helpers. Free functions, callable from any
// thread; the path functions compute their answer anew on each call.
//
// Paths start from the home directory of the user database entry (never
// $HOME), followed by "/." and the empty user-data name, so they carry a
// "/./" piece right after the home directory, also in log lines. A home
// directory that cannot be found raises std::runtime_error from every path
// function. Nothing here creates or removes anything on disk.
#include <string>

namespace qmkhelpers {

// "2.2.42.5", the plug-in's own version.
std::string getPluginVersion();
// "/usr/lib64/mozilla/plugins", where the main plug-in is installed.
std::string getSystemPluginDir();
// "qmkplugin": the main plug-in's name and its package name.
std::string getMasterPluginName();
std::string getBrowserLabel();  // "Browser"
std::string getLogDirName();    // "logs"

// H/./.config/Quillmark
std::string getConfigRoot();
// H/./.config/Quillmark/qmkinstallplugin
std::string getPluginDataDir();
// H/./.config/Quillmark/qmkinstallplugin/downloads: the downloaded installer.
std::string getDownloadDir();
// H/./.config/Quillmark/qmkinstallplugin/logs
std::string getLogDir();
// H/./Quillmark/Velto: an old data directory that the log set-up removes.
std::string getLegacyDataDir();
// /usr/lib64/mozilla/plugins/.qmkplugin
std::string getMasterPluginDir();
// /usr/lib64/mozilla/plugins/.qmkplugin/config/config.xml
std::string getMasterConfigFile();

// The current log base name is name + "_" (initially empty). It is not the
// name of the file the log set-up writes.
void setLogBaseName(const std::string& name);
// Log directory + "/" + the current log base name.
std::string getCurrentLogFile();
// Log directory + "/" + the name of the newest regular file found anywhere
// below it (not through links to directories); of equal times the last one
// met. Just the log directory + "/" when there is none or the directory
// cannot be read.
std::string getNewestLogFile();
// The framework's temporary directory ($TMPDIR, else /tmp).
std::string getTempDir();

// Wraps the text in double quotes; nothing inside is escaped, so the result
// is only fit for a shell when the text holds no quote, "$", "`" or "\".
void quoted(std::string& text);
// Whether text ends with tail; an empty tail always matches.
bool endsWith(const std::string& text, const std::string& tail);

}  // namespace qmkhelpers
