#pragma once
// What the test host keeps behind its interface: the journal, the stream
// plans and running streams, the queue of plug-in thread calls and the
// page timers. Shared by test_host.cpp, host_browser.cpp and host_streams.cpp.
#include "PluginAuto/X11/host/test_host.h"

#include <glib.h>
#include <pthread.h>

#include <deque>
#include <map>
#include <set>

namespace nphost {

struct HostStream {
    enum class State { Start, Data, Done };
    HostInstance* instance = nullptr;
    std::string url;
    StreamPlan plan;
    rawnp::NPStream np{};
    std::string headers;
    void* notifyData = nullptr;
    uint16_t streamType = rawnp::NORMAL;
    State state = State::Start;
    bool opened = false;  // NPP_NewStream accepted it
    size_t offset = 0;
    size_t chunkIndex = 0;
    int idleReadies = 0;
    bool cancelled = false;  // the plug-in called NPN_DestroyStream
    rawnp::NPReason cancelReason = rawnp::RES_DONE;
    size_t record = 0;       // index into the stream records
    guint source = 0;        // the pending step, if any
};

struct AsyncCall {
    rawnp::NPP npp;
    void (*fn)(void*);
    void* data;
};

struct TestHost::Internals {
    pthread_t mainThread{};
    mutable std::mutex journalMutex;
    std::vector<std::string> journal;
    bool pluginShutDown = false;  // NP_Shutdown has returned; under journalMutex
    std::vector<std::string> offThread;
    std::vector<std::string> problems;
    std::string lastException;

    std::map<std::string, StreamPlan> plans;
    std::vector<StreamRecord> records;
    std::vector<std::unique_ptr<HostStream>> streams;
    std::string cacheDir;

    std::mutex asyncMutex;  // any thread
    std::deque<AsyncCall> asyncQueue;
    guint asyncSource = 0;
    size_t droppedAsync = 0;

    std::map<guint, std::function<void()>> timers;
    guint nextTimerKey = 0;
};

// Stream steps (host_streams.cpp).
rawnp::NPError startStream(TestHost& host, HostInstance& inst, const std::string& url, void* notifyData);
void cancelStream(TestHost& host, rawnp::NPStream* np, rawnp::NPReason reason);
// Ends open streams of the instance with NPRES_USER_BREAK (NPP calls), or
// forgets them silently when `tellPlugin` is false.
void endInstanceStreams(TestHost& host, HostInstance& inst, bool tellPlugin);

// The browser table entries (host_browser.cpp).
void fillBrowserEntries(unsigned char* table);
// Runs queued plug-in thread calls (main thread).
void runAsyncCalls(TestHost& host);

}  // namespace nphost
