/*
 * Implements the test browser host and its page window. Scripts passed to evaluateScript are
 * logged and then offered to the page window, which accepts only the exact helper definition and
 * installs a CallHelper object under "__FB_CALL_<id>". Calling that helper reaches the window
 * through a weak pointer, and the window logs the arguments as a HelperCall and answers a rising
 * timer number. Calls handed to browserQueueCall are sorted by the queue mode under queueMutex.
 * Accepted ones wait in the deque until pumpMainThread runs them, and dropped ones run only from
 * the destructor after shutdown. Stream requests go to optional hooks set by the test.
 */
#include "support/fake_browser_host.h"

#include "ScriptingCore/DOM/Window.h"

#include <boost/make_shared.hpp>
#include <stdexcept>

namespace testsupport {

namespace {

// The page function the helper script defines: it hands every call to the
// window to record.
class CallHelper : public FakePageObject {
public:
    CallHelper(const boost::shared_ptr<FB::BrowserHost>& host, const boost::weak_ptr<FakePageWindow>& window)
        : FakePageObject(host), window(window) {}
    // Only the empty method name is served. Any named method, or a call after the window is gone,
    // raises a script error that carries the name.
    FB::variant callMethod(const std::string& name, const FB::VariantList& args) override {
        boost::shared_ptr<FakePageWindow> page = window.lock();
        if (!name.empty() || !page) throw FB::script_error(name);
        return FB::variant(page->recordHelperCall(args));
    }

private:
    // Weak because the window stores this helper in its own properties; a shared pointer back
    // would form a cycle that keeps the window alive.
    boost::weak_ptr<FakePageWindow> window;
};

// evaluate rebuilds this text and compares whole strings. A script handed to the host must match
// it byte for byte, or the helper is never defined.
std::string callHelperScript(const std::string& id) {
    return "window.__FB_CALL_" + id +
           " = function(delay, f, args, fname) {   if (arguments.length == 3)       return setTimeout("
           "function() { f.apply(null, args); }, delay);   else       return setTimeout(function() { "
           "f[fname].apply(f, args); }, delay);};";
}

}  // namespace

// Returns a copy taken under the lock, so a test can read it while helper calls keep arriving from
// other threads.
std::vector<FakePageWindow::HelperCall> FakePageWindow::helperCalls() const {
    std::lock_guard<std::mutex> lock(helperMutex);
    return calls;
}

bool FakePageWindow::evaluate(const std::string& script) {
    const std::string prefix = "window.__FB_CALL_";
    // Any script that does not begin with the prefix is ignored. It stays in the host's list of
    // evaluated scripts.
    if (script.compare(0, prefix.size(), prefix) != 0) return false;
    // The id is the run of digits after the 17-character prefix. For "window.__FB_CALL_42 = ...",
    // find_first_not_of stops at the space at offset 19, which gives 19 - 17 = 2 characters, "42".
    const std::string id = script.substr(prefix.size(), script.find_first_not_of("0123456789", prefix.size()) - prefix.size());
    // A non-digit right after the prefix gives an empty id and is rejected, as is any text that
    // differs from the definition.
    if (id.empty() || script != callHelperScript(id)) return false;
    // shared_from_this requires the window to be owned by a boost shared pointer already.
    auto self = boost::static_pointer_cast<FakePageWindow>(shared_from_this());
    // Defining the same id again replaces the earlier helper object.
    properties["__FB_CALL_" + id] = FB::variant(FB::JSObjectPtr(boost::make_shared<CallHelper>(host.lock(), self)));
    return true;
}

int FakePageWindow::recordHelperCall(const FB::VariantList& args) {
    // The page's helper takes (delay, f, args) or (delay, f, args, fname).
    if (args.size() != 3 && args.size() != 4) throw FB::script_error("__FB_CALL_");
    // argumentCount keeps 3 or 4, so a test can tell a three-argument call from a four-argument
    // one whose method name is empty.
    HelperCall call{args[0].convertTo<int>(), args[1].convertTo<FB::JSObjectPtr>(),
                    args[2].convertTo<FB::VariantList>(),
                    args.size() == 4 ? args[3].convertTo<std::string>() : std::string(), args.size()};
    std::lock_guard<std::mutex> lock(helperMutex);
    calls.push_back(call);
    // The handle is taken under the same lock as the push, so handles count up from 1 with one per
    // recorded call.
    return ++lastTimer;
}

FakeBrowserHost::FakeBrowserHost() {}

FakeBrowserHost::~FakeBrowserHost() {
    // After shutdown every call the browser still holds has been run by the
    // flush; deliver the late callbacks, as a browser that drains its queue
    // would: they must find nothing left to run.
    if (!isShuttingDown()) return;
    std::deque<Call> late;
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        // Queued calls run first, then dropped ones, all after the lock is released, so a callback
        // that touches the queue cannot deadlock on queueMutex.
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
    // The mode is read under the same lock as the push, so a concurrent setQueueMode applies
    // either wholly before or wholly after this call.
    switch (mode) {
        case QueueMode::refuse:
            return false;
        case QueueMode::drop:
            // Answers success although the call is only stored, so the caller believes it will
            // run.
            dropped.emplace_back(function, data);
            return true;
        case QueueMode::raise:
            throw std::runtime_error("the browser's call queue failed");
        case QueueMode::accept:
            break;
    }
    queue.emplace_back(function, data);
    // Wakes waitForQueuedCalls, which rechecks the queue size.
    queueChanged.notify_all();
    return true;
}

size_t FakeBrowserHost::pumpMainThread() {
    // A pump from another thread throws before any call runs.
    if (!callerOnMainThread()) throw std::logic_error("pumpMainThread off the host's main thread");
    std::deque<Call> now;
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        // The queue is emptied under the lock and run outside it, so a running callback may queue
        // further calls without deadlock.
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
    // The predicate is checked before any waiting, so a count already reached, or 0, returns true
    // at once.
    return queueChanged.wait_for(lock, timeout,
                                 [&] { return queue.size() >= count; });
}

std::vector<std::string> FakeBrowserHost::evaluatedScripts() const {
    std::unique_lock<std::mutex> lock(scriptsMutex);
    return scripts;
}

void FakeBrowserHost::evaluateScript(const std::string& script) {
    {
        std::unique_lock<std::mutex> lock(scriptsMutex);
        // Recorded before the page sees it, even with no page set or a script the page does not
        // understand.
        scripts.push_back(script);
    }
    if (page) page->evaluate(script);
}

boost::shared_ptr<FB::DOM::Document> FakeBrowserHost::documentWrapper() {
    // The host never offers a document or an element: always an empty pointer.
    return boost::shared_ptr<FB::DOM::Document>();
}

boost::shared_ptr<FB::DOM::Window> FakeBrowserHost::windowWrapper() {
    if (!page) return boost::shared_ptr<FB::DOM::Window>();
    return wrapWindow(page);
}

boost::shared_ptr<FB::DOM::Element> FakeBrowserHost::elementWrapper() {
    return boost::shared_ptr<FB::DOM::Element>();
}

FB::BrowserStreamPtr FakeBrowserHost::makeStream(const FB::BrowserStreamRequest& request) {
    return streamMaker ? streamMaker(request) : FB::BrowserStreamPtr();
}

FB::BrowserStreamPtr FakeBrowserHost::_createUnsolicitedStream(const FB::BrowserStreamRequest& request) const {
    // Kept apart from makeStream so tests can answer the two kinds of stream differently.
    return unsolicitedStreamMaker ? unsolicitedStreamMaker(request) : FB::BrowserStreamPtr();
}

}  // namespace testsupport
