#pragma once
// The host's registry of calls handed to the browser's main-thread service.
// Each call runs at most once; calls the browser has not delivered yet when
// the host shuts down run once then; a browser callback that comes for a call
// already run, or after the registry is gone, does nothing.
//
// The browser is handed a ticket, not the record's address: a process-wide
// table resolves tickets to the records still waiting for the browser. A
// record leaves the table when its call runs (or is refused) and is freed at
// once, also at the shutdown flush; a late callback then finds no entry.
// Nothing therefore waits for a browser that drops the calls of a destroyed
// instance, as browsers do.
//
// Owned by its host through a boost::shared_ptr (made with
// boost::make_shared); records hold it weakly. registerCall and forgetCall
// may run on any thread, the rest on the browser's main thread; the registry
// may be destroyed on any thread.
#include <boost/enable_shared_from_this.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <set>

namespace FB {

class AsyncCallManager;

// One queued call, owned by its registry.
struct QueuedCall {
    void (*function)(void*);  // null once run
    void* data;               // owned by the call
    int id;                   // the registration's number within its registry
    bool called;
    boost::weak_ptr<AsyncCallManager> manager;
    // The process-wide ticket the browser is handed for this call.
    uintptr_t ticket;

    // Runs the call at most once (main thread only, so no lock).
    void run();
    // The browser's user data for this call: the ticket, never an address.
    void* browserData() const { return reinterpret_cast<void*>(ticket); }
};

class AsyncCallManager : public boost::enable_shared_from_this<AsyncCallManager> {
public:
    AsyncCallManager();
    // Frees the records whose calls never ran (their data is not touched):
    // a callback the browser still delivers for them finds nothing.
    ~AsyncCallManager();
    AsyncCallManager(const AsyncCallManager&) = delete;
    AsyncCallManager& operator=(const AsyncCallManager&) = delete;

    // Any thread. Needs the registry to be owned by a boost::shared_ptr
    // (boost::bad_weak_ptr otherwise). Hand the browser onBrowserCallback
    // with the record's browserData.
    QueuedCall* registerCall(void (*function)(void*), void* data);
    // Any thread: for a record the browser refused; frees it.
    void forgetCall(QueuedCall* record);

    // The trampoline handed to the browser, with a record's browserData.
    static void onBrowserCallback(void* browserData);
    // Main thread: runs and frees the call of this ticket when it is one of
    // this registry's and still waits; otherwise does nothing.
    void runIfPending(uintptr_t ticket);
    // Main thread, at host shutdown: runs every call still waiting for the
    // browser and frees its record. A second flush finds nothing.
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
    // Registered records whose call has not run; each is in the ticket table.
    std::set<QueuedCall*> pendingCalls;
};

}  // namespace FB
