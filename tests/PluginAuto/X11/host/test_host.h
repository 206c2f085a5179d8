#pragma once
// The project's own NPAPI browser for tests: it loads a plug-in library with
// dlopen as a browser does, fills its browser table by byte offset
// (raw_npapi.h), and plays the browser around it on the GTK2 main loop of
// the test's thread:
// - instances with <param> values and a page (page_objects.h) whose window
//   has location.href, document, Object, Array and recorded page functions;
// - windows: a real GtkSocket in a top-level window (NPWindow with its XID
//   and an NPSetWindowCallbackStruct), or the XID of a socket elsewhere;
// - NPN_GetValue: XEmbed (switchable), toolkit GTK2, display, browser window,
//   the window and element NPObjects;
// - streams from NPN_GetURLNotify, delivered after the call returns, one
//   step per main-loop turn: NPP_NewStream, NPP_WriteReady/NPP_Write in the
//   chunk sizes a StreamPlan gives, NPP_StreamAsFile for file streams,
//   NPP_DestroyStream and NPP_URLNotify; with refusals, missing URLs and
//   network cuts;
// - NPN_PluginThreadAsyncCall from any thread, run on the main loop (and
//   dropped once the instance is gone);
// - script steps (call, get, set) that reach the plug-in's NPObjects as a
//   page's script engine does.
// Every NPN call is journalled with whether it came from the main thread; one
// made after NP_Shutdown, or after the host has gone, is a problem.
//
// Needs an X display (the test command runs under Xvfb); gtk is initialised
// on first use. One TestHost at a time per process; everything but the NPN
// functions the plug-in calls from its threads runs on the thread that made it.
#include "PluginAuto/X11/host/page_objects.h"
#include "PluginAuto/X11/host/page_value.h"
#include "PluginAuto/X11/host/raw_npapi.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace nphost {

struct StreamPlan {
    std::string body;
    std::string mimeType = "application/octet-stream";
    std::vector<size_t> chunks;  // sizes offered per NPP_Write; the last repeats; empty: as much as ready allows
    bool reportLength = true;    // NPStream.end = body size, else 0
    bool seekable = false;
    long cutAfter = -1;          // network failure after this many bytes
    bool notFound = false;       // nothing to load: only NPP_URLNotify(NPRES_NETWORK_ERR)
    bool refuse = false;         // NPN_GetURLNotify answers NPERR_GENERIC_ERROR
};

// What happened to one stream, in order: "NewStream -> 0 type=3",
// "WriteReady -> 131072", "Write 0+4096 -> 4096", "AsFile <path>",
// "DestroyStream 0 -> 0", "URLNotify 0".
struct StreamRecord {
    std::string url;
    std::vector<std::string> events;
    bool finished = false;
};

struct HostOptions {
    uint16_t tableVersion = 27;
    uint16_t tableSize = rawnp::npn::kTableBytes;
    bool xembed = true;
    std::string pageUrl = "http://quillmark.com/";
    // Like browsers: open streams get NPP_DestroyStream and NPP_URLNotify
    // with NPRES_USER_BREAK before NPP_Destroy.
    bool endStreamsBeforeDestroy = true;
    bool unloadAtEnd = true;  // NP_Shutdown and dlclose when the host goes
};

struct HostInstance {
    rawnp::NPP_t npp{};
    std::unique_ptr<Page> page;
    std::string mime;
    bool alive = false;
    GtkWidget* toplevel = nullptr;
    GtkWidget* socket = nullptr;
    bool plugAdded = false;
    rawnp::NPWindow window{};
    rawnp::NPSetWindowCallbackStruct wsInfo{};
};

struct StepResult {
    bool ok = false;
    Value value;
    std::string exception;  // what the plug-in set with NPN_SetException
};

class TestHost {
public:
    explicit TestHost(const std::string& libraryPath, HostOptions options = {});
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    static TestHost* current();

    // The exports.
    rawnp::NPError initializeResult() const { return initResult_; }
    std::string mimeDescription() const;
    std::string pluginVersion() const;
    rawnp::NPError exportedGetValue(int32_t variable, void* value) const;
    const unsigned char* pluginTable() const { return pluginFuncs_; }

    // Instances.
    HostInstance& newInstance(const std::string& mime, const std::vector<std::pair<std::string, std::string>>& params,
                              rawnp::NPError* result = nullptr);
    rawnp::NPError destroy(HostInstance& inst);
    // NPP_SetWindow with a new GtkSocket of this size (or the same socket
    // resized when there is one already).
    rawnp::NPError setWindow(HostInstance& inst, int width, int height);
    // NPP_SetWindow with a socket owned elsewhere.
    rawnp::NPError setForeignWindow(HostInstance& inst, unsigned long xid, int width, int height);
    rawnp::NPError clearWindow(HostInstance& inst);  // NPP_SetWindow(NULL)
    Value scriptable(HostInstance& inst, rawnp::NPError* result = nullptr);  // NPP_GetValue(ScriptableNPObject)
    rawnp::NPError getValue(HostInstance& inst, int32_t variable, void* value);

    // Streams.
    void serve(const std::string& url, StreamPlan plan);
    std::vector<StreamRecord> streams() const;

    // Script steps, as a page's script engine makes them.
    StepResult call(const Value& target, const std::string& method, const Values& args = {});
    StepResult get(const Value& target, const std::string& property);
    StepResult set(const Value& target, const std::string& property, const Value& value);
    StepResult invokeDefault(const Value& function, const Values& args = {});

    // The main loop: runs until `done` holds (true) or the time is up (false).
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runs what is ready now, without waiting.
    void runPending();

    // The journal: NPN calls by name ("NPN_GetURLNotify ..."), and those that
    // came from another thread than the main one (NPN_PluginThreadAsyncCall
    // excepted, which may).
    std::vector<std::string> journal() const;
    std::vector<std::string> offThreadCalls() const;
    size_t droppedAsyncCalls() const;
    // Runtime misuse (see np_runtime.h) plus this host's own findings.
    std::vector<std::string> problems() const;

    // For the browser functions (host_browser.cpp) and stream steps.
    void note(const std::string& call);
    HostInstance* instanceOf(rawnp::NPP npp);
    const HostOptions& options() const { return options_; }
    struct Internals;
    Internals& internals() { return *in_; }

private:
    void fillBrowserTable();
    void endStreams(HostInstance& inst);

    HostOptions options_;
    void* library_ = nullptr;
    unsigned char browserFuncs_[rawnp::npn::kTableBytes]{};
    unsigned char pluginFuncs_[rawnp::npp::kTableBytes]{};
    rawnp::NPError initResult_ = rawnp::GENERIC_ERROR;
    std::vector<std::unique_ptr<HostInstance>> instances_;
    std::unique_ptr<Internals> in_;
};

}  // namespace nphost
