#pragma once
// The driver's command line. Parsed once in main, before Qt starts, so that
// the plug-in folder can still be put into the environment QtWebKit reads.
#include <string>

struct DriverOptions {
    std::string url;               // page to open
    std::string proxyHost;         // HTTP proxy for every request; empty: none
    int proxyPort = 0;
    std::string pluginPath;        // QTWEBKIT_PLUGIN_PATH; empty: leave as is
    std::string doneText = "DONE"; // console line or title that ends a run
    int timeoutSeconds = 60;       // for all runs together
    int reloads = 0;               // extra loads of the page after the first
    bool stats = false;            // print descriptor/thread/memory use per run
};

// Fills `out` from argv. On a bad command line it returns false and sets
// `error` to a one-line reason (the caller prints usage()).
bool parseDriverOptions(int argc, char** argv, DriverOptions& out, std::string& error);
const char* driverUsage();
