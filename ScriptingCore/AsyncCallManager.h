#pragma once
// The host's registry of calls handed to the browser's main-thread service.
// Each call runs at most once; calls the browser has not delivered yet when
// the host shuts down run once then; a browser callback that arrives after
// the registry is gone does nothing to it.
#include <boost/enable_shared_from_this.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/weak_ptr.hpp>
#include <set>

namespace FB {

class AsyncCallManager;

// One queued call. The browser holds its address until it calls back.
struct QueuedCall {
    void (*function)(void*);  // null once run
    void* data;               // owned by the call
    int id;
    bool called;
    boost::weak_ptr<AsyncCallManager> manager;

    // Runs the call at most once (main thread only, so no lock).
    void run();
};

class AsyncCallManager : public boost::enable_shared_from_this<AsyncCallManager> {
public:
    AsyncCallManager();
    AsyncCallManager(const AsyncCallManager&) = delete;
    AsyncCallManager& operator=(const AsyncCallManager&) = delete;

    // Any thread. Needs the registry to be owned by a boost::shared_ptr
    // (boost::bad_weak_ptr otherwise).
    QueuedCall* registerCall(void (*function)(void*), void* data);
    // Any thread: for a record the browser refused; frees it.
    void forgetCall(QueuedCall* record);

    // The trampoline handed to the browser with a record as its data.
    static void onBrowserCallback(void* record);
    // Main thread.
    void runIfPending(QueuedCall* record);
    // Main thread, at host shutdown: runs every call still waiting for the
    // browser. A second flush finds nothing.
    void flushOnShutdown();

    // Runs `step` with the registry locked. The host's "check the shutdown
    // flag, register, hand to the browser, forget on refusal" and its "set
    // the flag and flush" both go through here, so a call is either queued
    // before the flush (and run by it) or refused, never half of each.
    template <typename Step>
    auto locked(Step step) -> decltype(step()) {
        boost::recursive_mutex::scoped_lock lock(mutex);
        return step();
    }

private:
    int counter;
    boost::recursive_mutex mutex;
    std::set<QueuedCall*> pendingCalls;
    // Run by the flush; the browser may still deliver their callbacks, which
    // then only free them.
    std::set<QueuedCall*> flushedCalls;
};

}  // namespace FB
