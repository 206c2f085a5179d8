// Logging to the page's console, from any thread.
#include "ScriptingCore/BrowserHost.h"

#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/Logging.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace FB {

void BrowserHost::htmlLog(const std::string& message) {
    logInfo("BrowserHost", "Logging to HTML: " + message, __FILE__, __LINE__, __PRETTY_FUNCTION__);
    if (!htmlLogEnabled) return;
    // The record holds the host: one left behind would keep it for ever.
    // Freed at once when the queue refuses it or raises.
    auto record = std::make_unique<HtmlLogRecord>(HtmlLogRecord{shared_from_this(), message});
    if (queueOnMainThread(&BrowserHost::AsyncHtmlLog, record.get())) record.release();
}

void BrowserHost::AsyncHtmlLog(void* data) {
    std::unique_ptr<HtmlLogRecord> record(static_cast<HtmlLogRecord*>(data));
    try {
        const boost::shared_ptr<DOM::Window> window = record->host->windowWrapper();
        if (!window) return;
        const JSObjectPtr page = window->scriptObject();
        if (!page->propertyExists("console")) return;
        const JSObjectPtr console = page->readProperty("console").convertTo<JSObjectPtr>();
        std::printf("Logging: %s\n", record->message.c_str());
        if (console) console->callMethod("log", VariantList{variant(record->message)});
    } catch (const std::exception&) {
        logTrace("BrowserHost", "Logging to browser console failed", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    }
}

}  // namespace FB
