#include "ScriptingCore/BrowserHost.h"

#include "PluginCore/BrowserStreamManager.h"
#include "PluginCore/X11/SystemProxyDetector.h"
#include "ScriptingCore/DOM/Document.h"
#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/JSAPI.h"
#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/AsyncCallManager.h"
#include "ScriptingCore/ScriptError.h"
#include "ScriptingCore/Utf8Tools.h"

#include <boost/make_shared.hpp>
#include <cstdint>

namespace FB {

BrowserHost::BrowserHost()
    : callManager(boost::make_shared<AsyncCallManager>()),
      mainThread(pthread_self()),
      shuttingDown(false),
      streamKeeper(boost::make_shared<BrowserStreamManager>()),
      htmlLogEnabled(true) {}

BrowserHost::~BrowserHost() {}

void BrowserHost::openUrl(const std::string&, const std::string&) {}

void BrowserHost::evaluateScript(const std::wstring& script) { evaluateScript(utf8FromWide(script)); }

void BrowserHost::setHtmlLogEnabled(bool enabled) { htmlLogEnabled = enabled; }

bool BrowserHost::callerOnMainThread() const { return pthread_equal(pthread_self(), mainThread) != 0; }

bool BrowserHost::queueOnMainThread(void (*function)(void*), void* data) {
    // Checking the flag, registering and handing over happen as one step
    // under the registry lock, the lock under which shutdown sets the flag
    // and flushes: a call is either queued before the flush, and so run by
    // it, or refused. Never registered after the flush, never run and then
    // refused (which would let the sender free it a second time).
    return callManager->locked([&] {
        if (shuttingDown) return false;
        QueuedCall* record = callManager->registerCall(function, data);
        try {
            if (browserQueueCall(&AsyncCallManager::onBrowserCallback, record->browserData())) return true;
        } catch (...) {
            callManager->forgetCall(record);
            throw;
        }
        callManager->forgetCall(record);
        return false;
    });
}

void BrowserHost::keepScriptObject(const JSAPIPtr& object) {
    boost::recursive_mutex::scoped_lock lock(keptObjectsMutex);
    for (const JSAPIPtr& kept : keptObjects) {
        if (kept.get() == object.get()) return;
    }
    keptObjects.push_back(object);
}

void BrowserHost::dropScriptObject(const JSAPIPtr& object) {
    // The dropped reference may be the last: release it only after the lock,
    // since the object's destruction can come back into keep and drop.
    std::list<JSAPIPtr> released;
    {
        boost::recursive_mutex::scoped_lock lock(keptObjectsMutex);
        for (auto it = keptObjects.begin(); it != keptObjects.end(); ++it) {
            if (it->get() == object.get()) {
                released.splice(released.end(), keptObjects, it);
                break;
            }
        }
        if (callerOnMainThread()) releaseDeferredObjects();
    }
}

void BrowserHost::dropAllScriptObjects() {
    std::list<JSAPIPtr> released;
    {
        boost::recursive_mutex::scoped_lock lock(keptObjectsMutex);
        released.swap(keptObjects);
        releaseDeferredObjects();
    }
}

void BrowserHost::installCallHelper(const void* key) {
    requireMainThread();
    const uint64_t k = reinterpret_cast<uintptr_t>(key);
    // std::to_string, not a stream: the process's locale may group digits,
    // and "__FB_CALL_4.608" would be a syntax error in the page.
    helperName = "__FB_CALL_" + std::to_string(k + (k >> 3));  // the sum wraps at 2^64
    evaluateScript("window." + helperName +
                   " = function(delay, f, args, fname) {"
                   "   if (arguments.length == 3)"
                   "       return setTimeout(function() { f.apply(null, args); }, delay);"
                   "   else"
                   "       return setTimeout(function() { f[fname].apply(f, args); }, delay);"
                   "};");
}

JSObjectPtr BrowserHost::callHelperFunction() {
    const boost::shared_ptr<DOM::Window> window = windowWrapper();
    if (!window) return JSObjectPtr();
    if (helperName.empty()) installCallHelper(this);
    const JSObjectPtr page = window->scriptObject();
    JSObjectPtr helper;
    try {
        helper = page->readProperty(helperName).convertTo<JSObjectPtr>();
    } catch (const script_error&) {
        // The page has lost the helper (or never ran its script): once more.
    }
    if (!helper) {
        installCallHelper(this);
        helper = page->readProperty(helperName).convertTo<JSObjectPtr>();
    }
    return helper;
}

int BrowserHost::invokeAfterDelay(int delayMs, const JSObjectPtr& target, const VariantList& args,
                                  const std::string& methodName) {
    requireMainThread();
    const JSObjectPtr helper = callHelperFunction();
    if (!helper) return -1;
    // The helper tells a function call (three arguments) from a method call
    // (four) by its argument count.
    VariantList helperArgs{variant(delayMs), variant(target), variant(args)};
    if (!methodName.empty()) helperArgs.push_back(variant(methodName));
    return helper->callMethod("", helperArgs).convertTo<int>();
}

void BrowserHost::shutDownHost() {
    // Tell a copy of the list: an object told may keep or drop others.
    std::list<JSAPIPtr> toTell;
    {
        boost::recursive_mutex::scoped_lock lock(keptObjectsMutex);
        toTell = keptObjects;
    }
    for (const JSAPIPtr& object : toTell) object->onHostShutdown();
    toTell.clear();
    dropAllScriptObjects();

    boost::upgrade_lock<boost::shared_mutex> lock(hostLock);
    callManager->locked([this] {
        shuttingDown = true;
        callManager->flushOnShutdown();
    });
    streamKeeper.reset();
}

bool BrowserHost::proxySettingsForUrl(std::map<std::string, std::string>& settings, const std::string& url) {
    return SystemProxyDetector::sharedInstance()->lookUpProxy(settings, url);
}

boost::shared_ptr<DOM::Window> BrowserHost::wrapWindow(const JSObjectPtr& object) {
    return boost::make_shared<DOM::Window>(object);
}

boost::shared_ptr<DOM::Document> BrowserHost::wrapDocument(const JSObjectPtr& object) {
    return boost::make_shared<DOM::Document>(object);
}

boost::shared_ptr<DOM::Element> BrowserHost::wrapElement(const JSObjectPtr& object) {
    return boost::make_shared<DOM::Element>(object);
}

boost::shared_ptr<DOM::Node> BrowserHost::wrapNode(const JSObjectPtr& object) {
    return boost::make_shared<DOM::Node>(object);
}

}  // namespace FB
