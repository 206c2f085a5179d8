#pragma once
// A browser host for tests: the browser-specific operations of FB::BrowserHost
// played by a small in-process browser.
//
// Main thread: the thread that made the host. Calls handed to the browser
// wait in a queue until the test pumps it on that thread (pumpMainThread), as
// a browser runs them between its own callbacks. The queue can accept,
// refuse, accept and silently drop calls (a browser without a main-thread
// call service), or fail by raising std::runtime_error.
//
// The page: give the host a FakePageWindow (setPageWindow). Scripts the host
// evaluates are recorded; the page call helper's script defines the helper on
// that window, and the helper records each call instead of starting a timer.
// windowWrapper() wraps that window; without one it answers an empty pointer.
//
// Make it with boost::make_shared: the host must be owned by a shared pointer.
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/fake_page_object.h"

#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The page's window object.
class FakePageWindow : public FakePageObject {
public:
    using FakePageObject::FakePageObject;

    // One call of the page call helper: helper(delay, function, args[, name]).
    struct HelperCall {
        int delay;
        FB::JSObjectPtr function;  // empty when the page got null
        FB::VariantList args;
        std::string methodName;  // empty with three arguments
        size_t argumentCount;
    };
    std::vector<HelperCall> helperCalls() const;

    // Runs a script in the page. Only the page call helper's definition is
    // understood: it defines "__FB_CALL_<id>" on this window. Answers whether
    // the script was that definition.
    bool evaluate(const std::string& script);

    // What the helper does when called; its answer is the timer handle.
    int recordHelperCall(const FB::VariantList& args);

private:
    mutable std::mutex helperMutex;
    std::vector<HelperCall> calls;
    int lastTimer = 0;
};

class FakeBrowserHost : public FB::BrowserHost {
public:
    enum class QueueMode { accept, refuse, drop, raise };

    FakeBrowserHost();
    ~FakeBrowserHost() override;

    void setQueueMode(QueueMode mode);
    // Runs the calls queued so far, oldest first, on the calling thread, which
    // must be the host's main thread; calls queued meanwhile wait for the next
    // pump. Returns how many ran.
    size_t pumpMainThread();
    // Calls waiting in the queue, and calls accepted but dropped.
    size_t queuedCallCount() const;
    size_t droppedCallCount() const;
    // Blocks until at least `count` calls wait in the queue; false on timeout.
    bool waitForQueuedCalls(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Scripts handed to evaluateScript, in order.
    std::vector<std::string> evaluatedScripts() const;
    int releaseDeferredCount() const { return releaseDeferredCalls; }

    // Whether the host still holds its stream keeper (released at shutdown).
    bool holdsStreamKeeper() const { return streamKeeper != nullptr; }

    void setPageWindow(const boost::shared_ptr<FakePageWindow>& window) { page = window; }
    const boost::shared_ptr<FakePageWindow>& pageWindow() const { return page; }

    // Optional hooks for the stream operations; without them the browser
    // refuses every stream (empty pointer).
    std::function<FB::BrowserStreamPtr(const FB::BrowserStreamRequest&)> streamMaker;
    std::function<FB::BrowserStreamPtr(const FB::BrowserStreamRequest&)> unsolicitedStreamMaker;

    // FB::BrowserHost
    const void* browserInstanceHandle() override { return this; }
    boost::shared_ptr<FB::DOM::Document> documentWrapper() override;
    boost::shared_ptr<FB::DOM::Window> windowWrapper() override;
    boost::shared_ptr<FB::DOM::Element> elementWrapper() override;
    void evaluateScript(const std::string& script) override;
    using FB::BrowserHost::evaluateScript;
    void releaseDeferredObjects() override { ++releaseDeferredCalls; }
    bool browserQueueCall(void (*function)(void*), void* data) override;
    FB::BrowserStreamPtr makeStream(const FB::BrowserStreamRequest& request) override;
    FB::BrowserStreamPtr _createUnsolicitedStream(const FB::BrowserStreamRequest& request) const override;

private:
    typedef std::pair<void (*)(void*), void*> Call;

    mutable std::mutex queueMutex;
    std::condition_variable queueChanged;
    QueueMode mode = QueueMode::accept;
    std::deque<Call> queue;
    // Accepted in drop mode and never run; delivered only as late callbacks
    // once the host has shut down, which must find nothing left to run.
    std::vector<Call> dropped;

    boost::shared_ptr<FakePageWindow> page;
    mutable std::mutex scriptsMutex;
    std::vector<std::string> scripts;
    int releaseDeferredCalls = 0;
};

}  // namespace testsupport
