#include "ScriptingCore/AsyncCallManager.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using FB::AsyncCallManager;
using FB::QueuedCall;

// What one queued call did when it ran.
struct Probe {
    int runs = 0;
    std::vector<std::string>* journal = nullptr;
    std::string name;
};

void recordRun(void* data) {
    Probe* probe = static_cast<Probe*>(data);
    ++probe->runs;
    if (probe->journal) probe->journal->push_back(probe->name);
}

void throwRuntimeError(void*) { throw std::runtime_error("call failed"); }
void throwInt(void*) { throw 42; }

// Plays the browser: keeps the callbacks it was handed and delivers them when
// the test says so.
struct BrowserQueue {
    std::vector<void*> records;

    QueuedCall* queue(AsyncCallManager& manager, void (*f)(void*), void* data) {
        QueuedCall* record = manager.registerCall(f, data);
        records.push_back(record->browserData());
        return record;
    }
    void deliverAll() {
        std::vector<void*> now;
        now.swap(records);
        for (void* r : now) AsyncCallManager::onBrowserCallback(r);
    }
};

TEST(AsyncCallManager, IdsCountUpFromTwo) {
    auto manager = boost::make_shared<AsyncCallManager>();
    Probe a, b;
    BrowserQueue browser;
    EXPECT_EQ(2, browser.queue(*manager, recordRun, &a)->id);
    EXPECT_EQ(3, browser.queue(*manager, recordRun, &b)->id);
    browser.deliverAll();
    EXPECT_EQ(1, a.runs);
    EXPECT_EQ(1, b.runs);
}

TEST(AsyncCallManager, RegistryNotOwnedBySharedPointerIsRefused) {
    AsyncCallManager manager;
    Probe probe;
    EXPECT_THROW(manager.registerCall(recordRun, &probe), boost::bad_weak_ptr);
}

TEST(AsyncCallManager, FlushRunsPendingCallsOnceEvenWhenTheBrowserDeliversLater) {
    auto manager = boost::make_shared<AsyncCallManager>();
    Probe a, b;
    BrowserQueue browser;
    browser.queue(*manager, recordRun, &a);
    browser.queue(*manager, recordRun, &b);

    manager->flushOnShutdown();
    EXPECT_EQ(1, a.runs);
    EXPECT_EQ(1, b.runs);

    manager->flushOnShutdown();  // nothing left
    browser.deliverAll();        // late callbacks: nothing runs again
    EXPECT_EQ(1, a.runs);
    EXPECT_EQ(1, b.runs);
}

TEST(AsyncCallManager, CallbackAfterTheRegistryIsGoneRunsNothing) {
    Probe probe;
    BrowserQueue browser;
    {
        auto manager = boost::make_shared<AsyncCallManager>();
        browser.queue(*manager, recordRun, &probe);
    }
    browser.deliverAll();
    EXPECT_EQ(0, probe.runs);
}

// Browsers drop the calls of a destroyed instance. A call the browser never
// delivers must not outlive its registry, whether the shutdown flush ran it
// or not (LeakSanitizer checks at the end of the test's process).
TEST(AsyncCallManager, CallsTheBrowserNeverDeliversGoWithTheirRegistry) {
    for (bool flushed : {true, false}) {
        SCOPED_TRACE(flushed ? "flushed" : "still pending");
        Probe probe;
        {
            auto manager = boost::make_shared<AsyncCallManager>();
            manager->registerCall(recordRun, &probe);  // handed to a browser that drops it
            if (flushed) manager->flushOnShutdown();
        }
        EXPECT_EQ(flushed ? 1 : 0, probe.runs);
    }
}

TEST(AsyncCallManager, ForgottenCallNeverRuns) {
    auto manager = boost::make_shared<AsyncCallManager>();
    Probe probe;
    manager->forgetCall(manager->registerCall(recordRun, &probe));
    manager->flushOnShutdown();
    EXPECT_EQ(0, probe.runs);
}

TEST(AsyncCallManager, FailingCallsDoNotStopTheOthersNorEscape) {
    for (bool atShutdown : {false, true}) {
        SCOPED_TRACE(atShutdown ? "shutdown flush" : "browser callbacks");
        auto manager = boost::make_shared<AsyncCallManager>();
        std::vector<std::string> journal;
        Probe before{0, &journal, "before"}, after{0, &journal, "after"};
        BrowserQueue browser;
        browser.queue(*manager, recordRun, &before);
        browser.queue(*manager, throwRuntimeError, nullptr);
        browser.queue(*manager, throwInt, nullptr);
        browser.queue(*manager, recordRun, &after);

        if (atShutdown) {
            EXPECT_NO_THROW(manager->flushOnShutdown());
        }
        EXPECT_NO_THROW(browser.deliverAll());
        EXPECT_EQ(1, before.runs);
        EXPECT_EQ(1, after.runs);
    }
}

// A call run by the flush may use the registry again on the same thread.
struct Reentry {
    boost::shared_ptr<AsyncCallManager> manager;
    BrowserQueue* browser;
    Probe inner;
};

void registerAnother(void* data) {
    Reentry* r = static_cast<Reentry*>(data);
    r->browser->queue(*r->manager, recordRun, &r->inner);
}

TEST(AsyncCallManager, CallRunByTheFlushMayRegisterAgain) {
    Reentry reentry{boost::make_shared<AsyncCallManager>(), nullptr, {}};
    BrowserQueue browser;
    reentry.browser = &browser;
    browser.queue(*reentry.manager, registerAnother, &reentry);

    reentry.manager->flushOnShutdown();
    EXPECT_EQ(0, reentry.inner.runs);  // registered after the flush took its set
    browser.deliverAll();
    EXPECT_EQ(1, reentry.inner.runs);
}

}  // namespace
