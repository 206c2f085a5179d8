#pragma once
// End-to-end runs in a real browser engine (QtWebKit, through the project's
// qtwebkit-driver): the page and everything it downloads come from local
// files through the tests' HTTP proxy on 127.0.0.1, the plug-ins from a
// folder of the run's own, and the engine's process runs in a private home
// (nss_wrapper) with stub "yum" (exit 1) and "gpk-install-local-file" (exit 0)
// first on PATH; a test may change the stubs through home().
//
//   EngineRun run;
//   run.addPlugin(NPFIXTURE_SO);
//   run.copySites(ENGINE_SITES_DIR);          // <root>/<host>/<path> is http://<host>/<path>
//   EngineResult r = run.open("http://quillmark.com/fixture.html");
//   EXPECT_EQ(0, r.status);                    // the page printed "DONE" in time
//   EXPECT_TRUE(r.hasConsole("greet: hello, engine"));
//
// Everything runs on the test's thread; open() returns when the driver has
// ended (the page's done line, its time-out, or a load failure).
#include "support/private_home.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace enginetest {

// What the engine's process held after one load (OpenOptions::stats).
struct LoadStats {
    long fds = -1;
    long threads = -1;
    long rssKb = -1;
    long deletedFiles = -1;  // descriptors of files already deleted
};

struct EngineResult {
    int status = -1;                   // driver exit status: 0 done, 2 time-out, 3 load failed
    std::vector<std::string> console;  // the page's console lines, in order
    std::vector<std::string> output;   // every line the driver printed
    std::vector<LoadStats> stats;      // one per load that ended, with OpenOptions::stats
    std::string errors;                // the driver's standard error
    std::vector<std::string> served;   // the proxy's log: "METHOD URL STATUS BYTES"

    bool hasConsole(const std::string& line) const;
    // Console lines that start with `prefix`, the prefix removed.
    std::vector<std::string> consoleAfter(const std::string& prefix) const;
    // What a failing assertion should show.
    std::string describe() const;
};

struct OpenOptions {
    int timeoutSeconds = 60;
    int reloads = 0;      // extra loads of the page, each to its own done line
    bool stats = false;   // "stats: ..." lines after each load
    std::string doneText = "DONE";
};

class EngineRun {
public:
    EngineRun();

    testsupport::PrivateHome& home() { return home_; }
    // Copies a folder of sites (one sub-folder per host name) into the root
    // the proxy serves.
    void copySites(const std::string& dir);
    // Adds or replaces one served file; `path` is "<host>/<path>".
    void writeSiteFile(const std::string& path, const std::string& bytes);
    // Puts a plug-in library into the engine's plug-in folder.
    void addPlugin(const std::string& libraryPath);
    // Answers URLs containing `text` with half their body and then nothing.
    void stall(const std::string& text);
    // Answers URLs containing `text` with their body spread over two seconds.
    void slow(const std::string& text);

    EngineResult open(const std::string& url, const OpenOptions& options = {});

private:
    testsupport::PrivateHome home_;
    std::string sitesRoot_;
    std::string pluginDir_;
    std::vector<std::string> stalls_;
    std::vector<std::string> slows_;
};

}  // namespace enginetest
