#pragma once
// A browser host for tests: the browser-specific operations of FB::BrowserHost
// played by a small in-process browser.
//
// Main thread: the thread that made the host. Calls handed to the browser
// wait in a queue until the test pumps it on that thread (pumpMainThread), as
// a browser runs them between its own callbacks. The queue can accept,
// refuse, or accept and silently drop calls (a browser without a main-thread
// call service).
//
// Make it with boost::make_shared: the host must be owned by a shared pointer.
#include "ScriptingCore/browser_host.h"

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

class FakeBrowserHost : public FB::BrowserHost {
public:
    enum class QueueMode { accept, refuse, drop };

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
    // once the host has shut down, so the registry can free their records.
    std::vector<Call> dropped;

    mutable std::mutex scriptsMutex;
    std::vector<std::string> scripts;
    int releaseDeferredCalls = 0;
};

}  // namespace testsupport
