#pragma once
// The plug-in's log file, set up once per process by the first plug-in
// instance: the legacy data directory goes, log files older than a week are
// pruned, and logging is configured ("info file none debug thread") into a
// new file qmkinstallplugin.<unix time>_<pid>.log in the log directory,
// which starts "LoggerThread". Browser main thread; not guarded against
// concurrent callers beyond the configured flag.
#include <ctime>
#include <string>

// Does its work only while logging is unconfigured; raises nothing. A
// failure sends "Quillmark Error in creating log file" to the system log and
// leaves logging unconfigured, so that the next instance tries again.
void initPluginLogging();

// Removes the legacy directory, prunes (or creates) the log directory and
// sets `path` to the new log file's full path, <log dir>/<name>.<time>_<pid>.
// <extension>. A single entry that cannot be removed writes "Placeholder
// Error String" to standard error and the work goes on; anything else (no
// home directory, a log directory that cannot be made) raises.
void prepareLogFilePath(const std::string& name, std::string& path, const std::string& extension);

namespace qmkhelpers {

// Log files whose last write lies further back than this are pruned.
const std::time_t kLogMaxAgeSeconds = 604800;

}  // namespace qmkhelpers
