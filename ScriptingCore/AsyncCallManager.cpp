#include "ScriptingCore/AsyncCallManager.h"

#include "ScriptingCore/Logging.h"

#include <exception>
#include <vector>

namespace FB {

namespace {

// A call that fails must not stop its neighbours from running, nor unwind
// into the browser's callback or the host's shutdown.
void runGuarded(QueuedCall* record) {
    try {
        record->run();
    } catch (const std::exception& e) {
        logError("AsyncCallManager", std::string("Queued call failed: ") + e.what(), __FILE__, __LINE__,
                 __PRETTY_FUNCTION__);
    } catch (...) {
        logError("AsyncCallManager", "Queued call failed", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    }
}

}  // namespace

void QueuedCall::run() {
    if (!function) return;
    void (*f)(void*) = function;
    function = nullptr;
    called = true;
    f(data);
}

AsyncCallManager::AsyncCallManager() : counter(1) {}

QueuedCall* AsyncCallManager::registerCall(void (*function)(void*), void* data) {
    boost::recursive_mutex::scoped_lock lock(mutex);
    const int id = ++counter;
    QueuedCall* record = new QueuedCall{function, data, id, false, shared_from_this()};
    pendingCalls.insert(record);
    return record;
}

void AsyncCallManager::forgetCall(QueuedCall* record) {
    {
        boost::recursive_mutex::scoped_lock lock(mutex);
        pendingCalls.erase(record);
    }
    delete record;
}

void AsyncCallManager::onBrowserCallback(void* data) {
    QueuedCall* record = static_cast<QueuedCall*>(data);
    if (boost::shared_ptr<AsyncCallManager> manager = record->manager.lock()) {
        manager->runIfPending(record);
    } else {
        // The registry is gone and the browser calls back only once: nobody
        // else holds this record any more.
        delete record;
    }
}

void AsyncCallManager::runIfPending(QueuedCall* record) {
    {
        boost::recursive_mutex::scoped_lock lock(mutex);
        if (!pendingCalls.erase(record)) {
            // Already run by the shutdown flush: this callback was the
            // browser's last hold on the record.
            if (flushedCalls.erase(record)) delete record;
            return;
        }
    }
    runGuarded(record);
    delete record;
}

void AsyncCallManager::flushOnShutdown() {
    boost::recursive_mutex::scoped_lock lock(mutex);
    // Take the set first: a call run here may itself use the registry.
    std::set<QueuedCall*> toRun;
    toRun.swap(pendingCalls);
    flushedCalls.insert(toRun.begin(), toRun.end());
    for (QueuedCall* record : toRun) runGuarded(record);
}

}  // namespace FB
