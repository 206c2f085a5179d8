#pragma once
// The browser's services for one plug-in instance, browser-neutral: which
// thread is the browser's main thread and how to queue work on it, the script
// objects kept alive for the browser, the page call helper for delayed page
// calls, logging to the page's console, DOM wrapping, the proxy fallback and
// the ordered shutdown. A browser binding derives from it and supplies the
// pure operations.
//
// Always owned by a boost::shared_ptr; made on the browser's main thread.
#include "ScriptingCore/APITypes.h"
#include "ScriptingCore/CrossThreadCall.h"

#include <atomic>
#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <list>
#include <map>
#include <pthread.h>
#include <string>
#include <type_traits>

namespace FB {

class AsyncCallManager;
class BrowserStream;
class BrowserStreamManager;
struct BrowserStreamRequest;
class PluginEventSink;
class BrowserHost;
typedef boost::shared_ptr<BrowserStream> BrowserStreamPtr;
typedef boost::shared_ptr<BrowserHost> BrowserHostPtr;
typedef boost::shared_ptr<const BrowserHost> BrowserHostConstPtr;

namespace DOM {
class Window;
class Document;
class Element;
class Node;
}  // namespace DOM

class BrowserHost : public boost::enable_shared_from_this<BrowserHost>, boost::noncopyable {
public:
    BrowserHost();
    virtual ~BrowserHost();

    // Opaque identity of the browser instance (context key of page objects).
    virtual const void* browserInstanceHandle() = 0;

    // Main thread. A stream for the request, kept by the stream keeper until
    // it completes; empty when the browser refuses it or the host has shut
    // down. With allowHelper, a request that has a result callback and no
    // sink is served by the download helper (the stream it reads is
    // returned). BrowserHostStreams.cpp.
    virtual BrowserStreamPtr openStream(const BrowserStreamRequest& request, bool allowHelper);
    // "GET" or "POST" requests for a URL; the URL parser's error for a bad one.
    virtual BrowserStreamPtr openGetStream(const std::string& url, const boost::shared_ptr<PluginEventSink>& sink,
                                           bool asFile, bool seekRequested, size_t bufferSize);
    virtual BrowserStreamPtr openPostStream(const std::string& url, const boost::shared_ptr<PluginEventSink>& sink,
                                            const std::string& postBody, bool asFile, bool seekRequested,
                                            size_t bufferSize);
    // Takes over a stream the browser started, kept like the others.
    virtual BrowserStreamPtr openUnsolicitedStream(const BrowserStreamRequest& request);

    virtual boost::shared_ptr<DOM::Document> documentWrapper() = 0;
    virtual boost::shared_ptr<DOM::Window> windowWrapper() = 0;
    // The plug-in's own element.
    virtual boost::shared_ptr<DOM::Element> elementWrapper() = 0;
    // Does nothing here.
    virtual void openUrl(const std::string& url, const std::string& target);

    // Runs a script text in the page's window.
    virtual void evaluateScript(const std::string& script) = 0;
    virtual void evaluateScript(const std::wstring& script);

    // Defines the page call helper "__FB_CALL_<id>", id derived from key
    // (an object's address). Main thread.
    virtual void installCallHelper(const void* key);
    // Any thread: shows the message in the page's console, when the page has
    // one, from the main thread. Needs the host's shared ownership
    // (boost::bad_weak_ptr otherwise).
    virtual void htmlLog(const std::string& message);
    virtual void setHtmlLogEnabled(bool enabled);
    // Main thread: tells and drops the kept objects, runs the calls still
    // waiting for the browser, refuses new ones and lets the streams go.
    virtual void shutDownHost();
    // Releases the browser-side objects whose release was put off.
    virtual void releaseDeferredObjects() = 0;
    // Falls back to the system proxy detector.
    virtual bool proxySettingsForUrl(std::map<std::string, std::string>& settings, const std::string& url);

    // A new DOM wrapper over a page object (main thread). The page object
    // must not be empty (std::invalid_argument).
    virtual boost::shared_ptr<DOM::Window> wrapWindow(const JSObjectPtr& object);
    virtual boost::shared_ptr<DOM::Document> wrapDocument(const JSObjectPtr& object);
    virtual boost::shared_ptr<DOM::Element> wrapElement(const JSObjectPtr& object);
    virtual boost::shared_ptr<DOM::Node> wrapNode(const JSObjectPtr& object);

    // Hands function(data) to the browser to run once, later, on its main
    // thread; true when the browser accepted it. Any thread.
    virtual bool browserQueueCall(void (*function)(void*), void* data) = 0;
    // The browser's stream for a request; empty when it refuses.
    virtual BrowserStreamPtr makeStream(const BrowserStreamRequest& request) = 0;
    // The stream object for a stream the browser started.
    virtual BrowserStreamPtr _createUnsolicitedStream(const BrowserStreamRequest& request) const = 0;

    // A hook for operations that belong on the main thread; checks nothing.
    void requireMainThread() const {}
    bool callerOnMainThread() const;
    bool isShuttingDown() const { return shuttingDown.load(); }

    // Any thread. Registers the call with the async call registry and hands
    // it to the browser; false (and nothing registered) when the browser
    // refuses or the host is shutting down. On true, function(data) runs
    // exactly once: from the browser's callback or from the shutdown flush.
    bool queueOnMainThread(void (*function)(void*), void* data);

    // Runs func on the main thread and waits for its result (inline when
    // already there). Raises FB::script_error "Could not marshal to main
    // thread", "Shutting down", or with the text of whatever func raised on
    // the main thread.
    template <typename Functor>
    std::invoke_result_t<Functor&> runOnMainThread(Functor func) {
        boost::shared_lock<boost::shared_mutex> lock(hostLock);
        return CrossThreadCall::callAndWait(shared_from_this(), func);
    }
    // Queues func for the main thread (never inline) and returns at once;
    // keepAlive stays held until the call has run or been dropped.
    template <typename Owner, typename Functor>
    void runLaterOnMainThread(const boost::shared_ptr<Owner>& keepAlive, Functor func) {
        boost::shared_lock<boost::shared_mutex> lock(hostLock);
        CrossThreadCall::callLater(shared_from_this(), keepAlive, func);
    }

    // Main thread. The page call helper as a page object, installed first
    // when it is not yet, and again when the page has lost it; empty when the
    // host sees no page window.
    JSObjectPtr callHelperFunction();
    // Main thread. Has the page call target (as a function, for the empty
    // methodName) or its method methodName with args after delayMs, through
    // the page call helper. Answers the page's timer handle, or -1 without a
    // helper; FB::bad_variant_cast when the page answers no number.
    int invokeAfterDelay(int delayMs, const JSObjectPtr& target, const VariantList& args,
                         const std::string& methodName);

    // Script objects the browser holds, kept alive until dropped.
    void keepScriptObject(const JSAPIPtr& object);
    void dropScriptObject(const JSAPIPtr& object);
    void dropAllScriptObjects();

    // The helper's name once installed ("__FB_CALL_<id>"), else empty.
    const std::string& callHelperName() const { return helperName; }

    // Main-thread half of htmlLog: takes an HtmlLogRecord and frees it.
    static void AsyncHtmlLog(void* record);

protected:
    boost::shared_ptr<AsyncCallManager> callManager;
    pthread_t mainThread;
    std::atomic<bool> shuttingDown;
    boost::shared_mutex hostLock;
    boost::recursive_mutex keptObjectsMutex;
    std::list<JSAPIPtr> keptObjects;
    boost::shared_ptr<BrowserStreamManager> streamKeeper;
    // Switched on the main thread, read by htmlLog on any thread.
    std::atomic<bool> htmlLogEnabled;
    std::string helperName;
};

// Carried from htmlLog to AsyncHtmlLog.
struct HtmlLogRecord {
    BrowserHostPtr host;
    std::string message;
};

}  // namespace FB
