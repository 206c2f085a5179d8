#include "ScriptingCore/AsyncCallManager.h"

#include "ScriptingCore/Logging.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>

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

// The records still waiting for the browser, of every registry of the
// process, by ticket. A record is in it exactly while it is in its registry's
// pendingCalls, and only the thread that takes it out may free it. Lock
// order: a registry's mutex, then this table's.
class TicketTable {
public:
    static TicketTable& instance() {
        static TicketTable table;
        return table;
    }

    uintptr_t add(QueuedCall* record) {
        std::lock_guard<std::mutex> lock(mutex);
        const uintptr_t ticket = ++lastTicket;  // 64 bits: never wraps, never 0
        records.emplace(ticket, record);
        return ticket;
    }

    void remove(uintptr_t ticket) {
        std::lock_guard<std::mutex> lock(mutex);
        records.erase(ticket);
    }

    // The record of the ticket; null when it has left the table.
    QueuedCall* find(uintptr_t ticket) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = records.find(ticket);
        return found == records.end() ? nullptr : found->second;
    }

    // The live registry of the ticket's record, read while the table keeps
    // the record from being freed; empty when either is gone.
    boost::shared_ptr<AsyncCallManager> registryOf(uintptr_t ticket) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = records.find(ticket);
        if (found == records.end()) return boost::shared_ptr<AsyncCallManager>();
        return found->second->manager.lock();
    }

private:
    std::mutex mutex;
    std::map<uintptr_t, QueuedCall*> records;
    uintptr_t lastTicket = 0;
};

}  // namespace

void QueuedCall::run() {
    if (!function) return;
    void (*f)(void*) = function;
    function = nullptr;
    called = true;
    f(data);
}

AsyncCallManager::AsyncCallManager() : counter(1) {
    // The table is made before the first registry is complete, so at exit it
    // is destroyed after anything static that holds a registry.
    TicketTable::instance();
}

AsyncCallManager::~AsyncCallManager() {
    for (QueuedCall* record : pendingCalls) {
        TicketTable::instance().remove(record->ticket);
        delete record;
    }
}

QueuedCall* AsyncCallManager::registerCall(void (*function)(void*), void* data) {
    boost::recursive_mutex::scoped_lock lock(mutex);
    const int id = ++counter;
    std::unique_ptr<QueuedCall> record(new QueuedCall{function, data, id, false, shared_from_this(), 0});
    pendingCalls.insert(record.get());
    try {
        record->ticket = TicketTable::instance().add(record.get());
    } catch (...) {
        pendingCalls.erase(record.get());
        throw;
    }
    return record.release();
}

void AsyncCallManager::forgetCall(QueuedCall* record) {
    {
        boost::recursive_mutex::scoped_lock lock(mutex);
        TicketTable::instance().remove(record->ticket);
        pendingCalls.erase(record);
    }
    delete record;
}

void AsyncCallManager::onBrowserCallback(void* browserData) {
    const uintptr_t ticket = reinterpret_cast<uintptr_t>(browserData);
    if (const boost::shared_ptr<AsyncCallManager> manager = TicketTable::instance().registryOf(ticket)) {
        manager->runIfPending(ticket);
    }
}

void AsyncCallManager::runIfPending(uintptr_t ticket) {
    QueuedCall* record;
    {
        boost::recursive_mutex::scoped_lock lock(mutex);
        // Under this registry's mutex its own records stay in the table.
        record = TicketTable::instance().find(ticket);
        if (!record || !pendingCalls.erase(record)) return;
        TicketTable::instance().remove(ticket);
    }
    runGuarded(record);
    delete record;
}

void AsyncCallManager::flushOnShutdown() {
    boost::recursive_mutex::scoped_lock lock(mutex);
    // Take the set first: a call run here may itself use the registry.
    std::set<QueuedCall*> toRun;
    toRun.swap(pendingCalls);
    for (QueuedCall* record : toRun) TicketTable::instance().remove(record->ticket);
    for (QueuedCall* record : toRun) {
        runGuarded(record);
        delete record;
    }
}

}  // namespace FB
