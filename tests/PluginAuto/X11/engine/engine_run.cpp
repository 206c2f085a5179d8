/*
 * Prepares and runs one end-to-end load. The constructor makes the sites and plug-in folders
 * inside the private home and installs the two stubs. copySites, writeSiteFile and addPlugin fill
 * those folders, and stall and slow only record URL patterns. open then starts the page proxy with
 * those patterns, waits for its address, runs the driver with the home's environment, and sorts
 * the driver's output into console and stats lines. It finishes by stopping the proxy and reading
 * its log.
 */
#include "PluginAuto/X11/engine/engine_run.h"

#include "support/child_process.h"

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace enginetest {
namespace {

namespace fs = boost::filesystem;

// Splits on newlines; a final newline adds no empty line, so "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Recursive: existing folders are merged, and existing files of the same name are overwritten.
void copyTree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (fs::directory_iterator it(from), end; it != end; ++it) {
        const fs::path target = to / it->path().filename();
        if (fs::is_directory(it->path()))
            copyTree(it->path(), target);
        else
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing);
    }
}

}  // namespace

// Only a whole-line match counts; a line that merely contains the text does not.
bool EngineResult::hasConsole(const std::string& line) const {
    for (const auto& l : console)
        if (l == line) return true;
    return false;
}

// A line counts only if it begins with the prefix: with "greet: ", the line "greet: hello" gives
// "hello". Lines shorter than the prefix never match.
std::vector<std::string> EngineResult::consoleAfter(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : console)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l.substr(prefix.size()));
    return out;
}

std::string EngineResult::describe() const {
    std::string text = "driver status " + std::to_string(status) + "\n--- driver output ---\n";
    for (const auto& l : output) text += l + "\n";
    text += "--- driver errors ---\n" + errors + "--- served ---\n";
    for (const auto& l : served) text += l + "\n";
    return text;
}

// home_ is declared before both paths, so it is constructed first and its root is ready here.
EngineRun::EngineRun() : sitesRoot_(home_.root() + "/sites"), pluginDir_(home_.root() + "/plugins") {
    fs::create_directories(sitesRoot_);
    fs::create_directories(pluginDir_);
    home_.addStub("yum", 1);
    home_.addStub("gpk-install-local-file", 0);
}

// Can be called more than once; later copies overwrite files of the same name.
void EngineRun::copySites(const std::string& dir) { copyTree(dir, sitesRoot_); }

void EngineRun::writeSiteFile(const std::string& path, const std::string& bytes) {
    // Parent folders are created, so a new host or sub-path can be written without setup.
    const fs::path file = fs::path(sitesRoot_) / path;
    fs::create_directories(file.parent_path());
    testsupport::writeFile(file.string(), bytes);
}

void EngineRun::addPlugin(const std::string& libraryPath) {
    // Checked first, so a missing library is reported by its path rather than as a filesystem
    // error.
    if (!fs::exists(libraryPath)) throw std::runtime_error("no plug-in library at " + libraryPath);
    fs::copy_file(libraryPath, fs::path(pluginDir_) / fs::path(libraryPath).filename(),
                  fs::copy_options::overwrite_existing);
}

// Only recorded; it takes effect when the next open starts the proxy.
void EngineRun::stall(const std::string& text) { stalls_.push_back(text); }

void EngineRun::slow(const std::string& text) { slows_.push_back(text); }

EngineResult EngineRun::open(const std::string& url, const OpenOptions& options) {
    if (std::string(QTWEBKIT_DRIVER).empty())
        throw std::runtime_error("qtwebkit-driver was not built: Qt5 WebKit is missing "
                                 "(run scripts/setup-deps.sh: libqt5webkit5-dev qtbase5-dev)");
    const std::string proxyLog = home_.root() + "/proxy.log";
    // The proxy lives 60 seconds longer than the driver's time-out: the default 60 gives 120.
    std::vector<std::string> proxyArgs = {"python3", PAGE_PROXY, "--root", sitesRoot_, "--log", proxyLog,
                                          "--lifetime", std::to_string(options.timeoutSeconds + 60)};
    // Each pattern becomes its own flag pair, so several can be active at once.
    for (const auto& s : stalls_) proxyArgs.insert(proxyArgs.end(), {"--stall", s});
    for (const auto& s : slows_) proxyArgs.insert(proxyArgs.end(), {"--slow", s});
    testsupport::ChildProcess proxy(proxyArgs);
    std::string listening;
    // The proxy must print "listening <address>" as its first line within 20 seconds, or the run
    // stops with that line and the proxy's standard error.
    if (!proxy.readLine(listening, std::chrono::seconds(20)) || listening.rfind("listening ", 0) != 0)
        throw std::runtime_error("page proxy did not start: " + listening + proxy.err());
    const std::string proxyAddress = listening.substr(std::string("listening ").size());

    std::vector<std::string> env = home_.environment();
    // Only an existing ASAN_OPTIONS entry is extended; if there is none, none is added.
    for (auto& e : env) {
        // The engine keeps much of what it allocates to the end, and Qt's X
        // connection hands strndup buffers without a terminating zero: the
        // engine's own ways, not the plug-in's faults.
        if (e.rfind("ASAN_OPTIONS=", 0) == 0) e += ":detect_leaks=0:strict_string_checks=0";
    }
    env.push_back("QTWEBKIT_PLUGIN_PATH=" + pluginDir_);
    env.push_back("XDG_RUNTIME_DIR=" + home_.root());

    std::vector<std::string> args = {QTWEBKIT_DRIVER,  "--url",     url,
                                     "--proxy",        proxyAddress, "--timeout",
                                     std::to_string(options.timeoutSeconds), "--done", options.doneText};
    // The flag is sent only for a positive count, so the driver's default applies otherwise.
    if (options.reloads > 0) args.insert(args.end(), {"--reloads", std::to_string(options.reloads)});
    if (options.stats) args.push_back("--stats");

    EngineResult result;
    std::string out;
    // A hard limit 30 seconds beyond the driver's own time-out, 90 seconds by default, so the run
    // ends even if the driver hangs.
    result.status = testsupport::runProgram(args, env, out, result.errors,
                                            std::chrono::seconds(options.timeoutSeconds + 30));
    result.output = lines(out);
    for (const auto& l : result.output) {
        // A fresh LoadStats for each line, so its fields start at -1.
        LoadStats s;
        // substr(9) removes the nine characters of "console: ".
        if (l.rfind("console: ", 0) == 0)
            result.console.push_back(l.substr(9));
        else if (std::sscanf(l.c_str(), "stats: fds=%ld threads=%ld rss_kb=%ld deleted=%ld", &s.fds, &s.threads,
                             &s.rssKb, &s.deletedFiles) == 4)
            result.stats.push_back(s);
    }
    // The log is read only after the proxy has been stopped.
    proxy.terminate();
    result.served = lines(testsupport::readFile(proxyLog));
    return result;
}

}  // namespace enginetest
