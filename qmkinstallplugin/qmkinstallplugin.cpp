/*
 * Implements the plug-in core: process-wide setup, logging for each instance, event routing, and
 * the link to its scriptable object. The core builds the qmkinstallpluginAPI when first asked and
 * keeps it in rootObject, while the API refers back to the core only weakly, so neither keeps the
 * other alive. Stopping goes through stopUpdates, which both onInstanceStop and the destructor
 * call, so the engine lets go of page functions before the object is dropped.
 */
#include "qmkinstallplugin/qmkinstallplugin.h"

#include "PluginCore/EventMap.h"
#include "PluginCore/PluginEvents/AttachedEvent.h"
#include "PluginCore/PluginEvents/MouseEvents.h"
#include "PluginCore/PluginWindow.h"
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/ScriptError.h"
#include "common/AllowedSite.h"
#include "common/CrashHandler.h"
#include "common/LogSetup.h"
#include "common/OwnLibrary.h"
#include "qmkinstallplugin/qmkinstallpluginAPI.h"
#include "talk/base/logging.h"

#include <stdexcept>

void qmkinstallplugin::initProcess() {
    // First, before anything of Boost.Thread makes its key.
    qmkhelpers::keepThreadLibraryLoaded();
    qmkhelpers::installCrashHandlers();
}

void qmkinstallplugin::finishProcess() {}

qmkinstallplugin::qmkinstallplugin() {
    initPluginLogging();
    LOG(LS_INFO) << "Creating qmkautoinstall plugin ";
}

// Order matters here: the engine is stopped while the scriptable object still exists, then that
// object is released, and only then does the host drop the remaining script objects. The host test
// covers a core that never got one.
qmkinstallplugin::~qmkinstallplugin() {
    stopUpdates();
    rootObject.reset();
    if (host) host->dropAllScriptObjects();
    LOG(LS_INFO) << "destructing qmkautoinstall plugin ";
}

bool qmkinstallplugin::receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource* source) {
    // Each onEvent entry ties one event type to one of the handlers below; dispatchEvent picks the
    // entry that matches evt.
    return FB::dispatchEvent(this, evt, source, FB::onEvent(&qmkinstallplugin::handleMouseDown),
                             FB::onEvent(&qmkinstallplugin::handleMouseUp),
                             FB::onEvent(&qmkinstallplugin::handleMouseMove),
                             FB::onEvent(&qmkinstallplugin::handleWindowAttached),
                             FB::onEvent(&qmkinstallplugin::handleWindowDetached));
}

void qmkinstallplugin::onPluginReady(bool scheduled) { LOG(LS_INFO) << "onPluginReady " << (scheduled ? 1 : 0); }

void qmkinstallplugin::onInstanceStop() { stopUpdates(); }

void qmkinstallplugin::stopUpdates() {
    // Only a scriptable object already made holds page functions.
    if (const boost::shared_ptr<qmkinstallpluginAPI> api = boost::dynamic_pointer_cast<qmkinstallpluginAPI>(rootObject))
        api->instanceStopped();
}

FB::JSAPIPtr qmkinstallplugin::buildRootScriptObject() {
    // The API gets only a weak pointer because the core holds the API in rootObject; a strong one
    // back would form a cycle that neither destructor could break.
    const boost::shared_ptr<qmkinstallplugin> self = boost::static_pointer_cast<qmkinstallplugin>(shared_from_this());
    return boost::make_shared<qmkinstallpluginAPI>(boost::weak_ptr<qmkinstallplugin>(self), browserHost());
}

bool qmkinstallplugin::windowlessRequested() { return false; }

bool qmkinstallplugin::handleMouseDown(FB::MouseDownEvent*, FB::PluginWindow*) { return false; }

bool qmkinstallplugin::handleMouseUp(FB::MouseUpEvent*, FB::PluginWindow*) { return false; }

bool qmkinstallplugin::handleMouseMove(FB::MouseMoveEvent*, FB::PluginWindow*) { return false; }

bool qmkinstallplugin::handleWindowAttached(FB::AttachedEvent*, FB::PluginWindow*) {
    const boost::shared_ptr<FB::BrowserHost> browser = browserHost();
    // A missing host and a host without a page window both end in the runtime_error below.
    const boost::shared_ptr<FB::DOM::Window> page = browser ? browser->windowWrapper() : nullptr;
    if (!page) throw std::runtime_error("Cannot find HTML window");
    // On an allowed site nothing more is done here; any other address ends in the script error
    // thrown below.
    if (qmkhelpers::isAllowedSite(page->locationHref())) {
        LOG(LS_INFO) << "Site is VALID ";
        return false;
    }
    LOG(LS_INFO) << "Site is INVALID ";
    throw FB::script_error(qmkhelpers::refusedSiteMessage);
}

bool qmkinstallplugin::handleWindowDetached(FB::DetachedEvent*, FB::PluginWindow*) { return false; }
