/*
 * Implements the browser-neutral per-instance core. Construction sets up logging and counts live
 * cores, and destruction shuts the bound host down. The core observes its window as an event
 * source and detaches from an old window before attaching to a new one. setParams stores <param>
 * values, resolving "on..." names through the page window; setReady schedules the page's onload
 * function and reports the outcome to onPluginReady. The root scriptable object is built on first
 * use and cached.
 */
#include "PluginCore/PluginCore.h"

#include <exception>
#include <stdexcept>

#include "PluginCore/PluginWindow.h"
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/JSAPI.h"
#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/Logging.h"
#include "ScriptingCore/VariantObjectConversions.h"

namespace FB {

namespace {

// Process-wide and main-thread only, like the cores themselves. Nothing in
// the plug-in reads them; they are kept for diagnosis.
int liveCores = 0;
// Written only by setPlatform; the last call wins.
std::string platformOs;
std::string platformBrowser;

// Tags every trace with this file and the caller's line and function.
void trace(const std::string& message, unsigned int line, const char* function) {
    logTrace("PluginCore", message, __FILE__, line, function);
}

// Case-sensitive prefix test: "onload" and "on" itself match, "Onload" and "o" do not.
bool namesPageFunction(const std::string& name) {
    return name.size() >= 2 && name[0] == 'o' && name[1] == 'n';
}

}  // namespace

// Indeterminate until windowlessRequested first runs.
PluginCore::PluginCore() : windowlessChoice(boost::logic::indeterminate) {
    logSetUp();
    ++liveCores;
}

PluginCore::~PluginCore() {
    if (host) {
        try {
            host->shutDownHost();
        } catch (...) {
            // Nothing may leave a destructor; the host has done what it could.
        }
    }
    --liveCores;
}

void PluginCore::setPlatform(const std::string& os, const std::string& browser) {
    platformOs = os;
    platformBrowser = browser;
    logInfo("PluginCore", "os: " + os + "; browser: " + browser, __FILE__, __LINE__, __PRETTY_FUNCTION__);
}

void PluginCore::bindHost(const boost::shared_ptr<BrowserHost>& newHost) { host = newHost; }

PluginWindow* PluginCore::currentWindow() { return window; }

void PluginCore::setAuxFlag(bool flag) { aux = flag; }

bool PluginCore::auxFlag() { return aux; }

void PluginCore::SetWindow(PluginWindow* newWindow) {
    trace("Window Set", __LINE__, __PRETTY_FUNCTION__);
    // A different window is detached first and so receives DetachedEvent; passing the same window
    // again skips the clearing.
    if (window && window != newWindow) ClearWindow();
    window = newWindow;
    // The window delivers AttachedEvent at once; the application's handler
    // may raise (a page it refuses), and the window stays set all the same.
    window->addSink(this);
}

void PluginCore::ClearWindow() {
    trace("Window Cleared", __LINE__, __PRETTY_FUNCTION__);
    if (!window) return;
    PluginWindow* const old = window;
    try {
        old->removeSink(this);
    } catch (...) {
        // The window is forgotten even when detaching raises, so the core does not keep a window
        // it may no longer observe.
        window = nullptr;
        throw;
    }
    window = nullptr;
}

bool PluginCore::setReady() {
    trace("Plugin Ready", __LINE__, __PRETTY_FUNCTION__);
    bool scheduled = false;
    try {
        // With no "onload" param nothing is scheduled and onPluginReady hears false.
        const VariantMap::const_iterator onload = params.find("onload");
        if (onload != params.end()) {
            // The helper is installed whenever "onload" is present, even if its value then proves
            // not to be a function.
            host->installCallHelper(this);
            const JSObjectPtr function = onload->second.convertTo<JSObjectPtr>();
            if (function) {
                trace("InvokeDelayed(onload)", __LINE__, __PRETTY_FUNCTION__);
                // The single argument is the root scriptable object, built here if it does not
                // exist yet.
                const VariantList args(1, variant(rootScriptObject()));
                host->invokeAfterDelay(250, function, args, "");
                scheduled = true;
            }
        }
    } catch (...) {
        // A page that cannot run the call gets none; the instance still comes
        // up, and the application hears the outcome below.
        scheduled = false;
    }
    onPluginReady(scheduled);
    return scheduled;
}

void PluginCore::onPluginReady(bool) {}

void PluginCore::onInstanceStop() {}

JSAPIPtr PluginCore::rootScriptObject() {
    // An empty result leaves rootObject empty, so the next call tries to build again.
    if (!rootObject) rootObject = buildRootScriptObject();
    return rootObject;
}

bool PluginCore::windowlessRequested() {
    bool requested = false;
    const VariantMap::const_iterator found = params.find("windowless");
    if (found != params.end()) {
        try {
            // A param of "false", or one that cannot convert, records false in windowlessChoice,
            // which each call overwrites.
            requested = found->second.convertTo<bool>();
        } catch (const bad_variant_cast&) {
            requested = false;
        }
    }
    windowlessChoice = requested;
    return requested;
}

void PluginCore::setPluginFilePath(const std::string& path) { pluginFilePath = path; }

void PluginCore::setParams(const VariantMap& given) {
    // Each name is handled on its own: a std::exception for one logs a warning, stores its raw
    // value and the loop goes on.
    for (VariantMap::const_iterator it = given.begin(); it != given.end(); ++it) {
        const std::string& name = it->first;
        try {
            const std::string text = it->second.convertTo<std::string>();
            if (!namesPageFunction(name)) {
                // Names other than "on..." keep their original variant, not the text form.
                params[name] = it->second;
                continue;
            }
            const boost::shared_ptr<DOM::Window> pageWindow = host->windowWrapper();
            // A missing page window is handled like any other failure here: warning logged, raw
            // value stored.
            if (!pageWindow) throw std::runtime_error("Cannot find HTML window");
            // The text names a property of the page window; for example onload="init" reads the
            // window's "init" member.
            const JSObjectPtr handler = pageWindow->scriptObject()->readProperty(text).convertTo<JSObjectPtr>();
            trace("Found <param> event handler: " + name, __LINE__, __PRETTY_FUNCTION__);
            params[name] = variant(handler);
        } catch (const std::exception& e) {
            logWarning("PluginCore", "Exception processing <param> " + name + ": " + e.what(), __FILE__,
                       __LINE__, __PRETTY_FUNCTION__);
            params[name] = it->second;
        }
    }
}

boost::optional<std::string> PluginCore::paramText(const std::string& name) {
    const VariantMap::const_iterator found = params.find(name);
    if (found == params.end()) return boost::none;
    return found->second.convertTo<std::string>();
}

variant PluginCore::paramValue(const std::string& name) {
    const VariantMap::const_iterator found = params.find(name);
    return found == params.end() ? variant() : found->second;
}

// acceptedByPlugin stays as the caller set it, so a browser-started stream with false stays
// refused unless a subclass accepts it.
void PluginCore::offerUnsolicitedStream(BrowserStreamRequest&) {}

boost::shared_ptr<BrowserHost> PluginCore::browserHost() { return host; }

}  // namespace FB
