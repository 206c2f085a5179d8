#include "support/fake_browser_host.h"

#include <stdexcept>

namespace testsupport {

FakeBrowserHost::FakeBrowserHost() {}

FakeBrowserHost::~FakeBrowserHost() {
    // After shutdown every call the browser still holds has been run by the
    // flush; delivering the late callbacks lets the registry free the records,
    // as a browser that drains its queue would.
    if (!isShuttingDown()) return;
    std::deque<Call> late;
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        late.swap(queue);
        late.insert(late.end(), dropped.begin(), dropped.end());
        dropped.clear();
    }
    for (const Call& call : late) call.first(call.second);
}

void FakeBrowserHost::setQueueMode(QueueMode newMode) {
    std::unique_lock<std::mutex> lock(queueMutex);
    mode = newMode;
}

bool FakeBrowserHost::browserQueueCall(void (*function)(void*), void* data) {
    // Like the NPAPI binding: nothing more is handed to the browser once the
    // host is shutting down.
    if (isShuttingDown()) return false;
    std::unique_lock<std::mutex> lock(queueMutex);
    switch (mode) {
        case QueueMode::refuse:
            return false;
        case QueueMode::drop:
            dropped.emplace_back(function, data);
            return true;
        case QueueMode::accept:
            break;
    }
    queue.emplace_back(function, data);
    queueChanged.notify_all();
    return true;
}

size_t FakeBrowserHost::pumpMainThread() {
    if (!callerOnMainThread()) throw std::logic_error("pumpMainThread off the host's main thread");
    std::deque<Call> now;
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        now.swap(queue);
    }
    for (const Call& call : now) call.first(call.second);
    return now.size();
}

size_t FakeBrowserHost::queuedCallCount() const {
    std::unique_lock<std::mutex> lock(queueMutex);
    return queue.size();
}

size_t FakeBrowserHost::droppedCallCount() const {
    std::unique_lock<std::mutex> lock(queueMutex);
    return dropped.size();
}

bool FakeBrowserHost::waitForQueuedCalls(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(queueMutex);
    return queueChanged.wait_for(lock, timeout,
                                 [&] { return queue.size() >= count; });
}

std::vector<std::string> FakeBrowserHost::evaluatedScripts() const {
    std::unique_lock<std::mutex> lock(scriptsMutex);
    return scripts;
}

void FakeBrowserHost::evaluateScript(const std::string& script) {
    std::unique_lock<std::mutex> lock(scriptsMutex);
    scripts.push_back(script);
}

boost::shared_ptr<FB::DOM::Document> FakeBrowserHost::documentWrapper() {
    return boost::shared_ptr<FB::DOM::Document>();
}

boost::shared_ptr<FB::DOM::Window> FakeBrowserHost::windowWrapper() { return boost::shared_ptr<FB::DOM::Window>(); }

boost::shared_ptr<FB::DOM::Element> FakeBrowserHost::elementWrapper() {
    return boost::shared_ptr<FB::DOM::Element>();
}

FB::BrowserStreamPtr FakeBrowserHost::makeStream(const FB::BrowserStreamRequest& request) {
    return streamMaker ? streamMaker(request) : FB::BrowserStreamPtr();
}

FB::BrowserStreamPtr FakeBrowserHost::_createUnsolicitedStream(const FB::BrowserStreamRequest& request) const {
    return unsolicitedStreamMaker ? unsolicitedStreamMaker(request) : FB::BrowserStreamPtr();
}

}  // namespace testsupport
