/*
 * Reads argv from left to right into DriverOptions and stops at the first problem, leaving a
 * one-line reason in error. Each option that takes a value consumes the following argument, and a
 * repeated option overwrites its earlier value. Numbers are accepted only as whole base-10 strings
 * within an inclusive range. Fields already set when an error is found stay set in out, so the
 * caller should not use out after a false return. driverUsage returns fixed text that lists the
 * options and the output lines.
 */
#include "DriverOptions.h"

#include <cstdlib>
#include <cstring>

namespace {

// Rejects empty text (end == text) and trailing junk such as "12x" (*end is not NUL). The range is
// checked on the long before narrowing, so overflowing input, which strtol clamps to LONG_MAX,
// also fails. out is written only on success.
bool parseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

const char* driverUsage() {
    return "usage: qtwebkit-driver --url URL [--proxy HOST:PORT] [--plugin-path DIR]\n"
           "                       [--done TEXT] [--timeout SECONDS] [--reloads N] [--stats]\n"
           "Opens URL in QtWebKit with plug-ins and JavaScript enabled and prints, one per line:\n"
           "  console: TEXT   a console message of the page (newlines shown as \\n)\n"
           "  alert: TEXT     an alert() of the page\n"
           "  title: TEXT     a new page title\n"
           "  load: ok|failed URL\n"
           "  run: N          the start of load N (with --reloads)\n"
           "  stats: fds=N threads=N rss_kb=N deleted=N   after each run (with --stats;\n"
           "                   deleted: descriptors of files already deleted)\n"
           "A run ends when a console line or the title equals TEXT (default DONE).\n"
           "Exit status: 0 every run ended, 2 timeout, 3 a page failed to load, 64 bad usage.\n";
}

bool parseDriverOptions(int argc, char** argv, DriverOptions& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value so the value is never read as an option; if the option is the
        // last argument, it sets error instead.
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        // --stats is the only option that takes no value.
        if (arg == "--stats") {
            out.stats = true;
        } else if (arg == "--url") {
            if (!value(v)) return false;
            out.url = v;
        } else if (arg == "--plugin-path") {
            if (!value(v)) return false;
            out.pluginPath = v;
        } else if (arg == "--done") {
            if (!value(v)) return false;
            out.doneText = v;
        } else if (arg == "--timeout") {
            if (!value(v)) return false;
            if (!parseInt(v, 1, 3600, out.timeoutSeconds)) {
                error = "--timeout wants 1..3600 seconds";
                return false;
            }
        } else if (arg == "--reloads") {
            if (!value(v)) return false;
            if (!parseInt(v, 0, 1000, out.reloads)) {
                error = "--reloads wants 0..1000";
                return false;
            }
        } else if (arg == "--proxy") {
            if (!value(v)) return false;
            // The last colon splits host from port, so "proxy.local:3128" gives host "proxy.local"
            // and port 3128; colon == v rejects an empty host such as ":3128".
            const char* colon = std::strrchr(v, ':');
            if (!colon || colon == v || !parseInt(colon + 1, 1, 65535, out.proxyPort)) {
                error = "--proxy wants HOST:PORT";
                return false;
            }
            // Copies only the characters before the colon.
            out.proxyHost.assign(v, colon);
        } else {
            error = "unknown argument " + arg;
            return false;
        }
    }
    // --url is checked after the loop, so it may appear anywhere on the command line.
    if (out.url.empty()) {
        error = "--url is required";
        return false;
    }
    return true;
}
