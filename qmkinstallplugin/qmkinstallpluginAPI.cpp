/*
 * Implements the page's scriptable object. It registers five script methods, guards the one that
 * starts an install with a test of the page's address, maps result codes to texts, and passes
 * update work to its qmkupdateAPI engine. The engine gets the host at construction. After that,
 * updatePlugin starts it, the plug-in core stops it through instanceStopped, and the forward
 * methods hand download results and installer runs on to it. The object reaches its core only
 * through a weak pointer, which ownerPlugin checks.
 */
#include "qmkinstallplugin/qmkinstallpluginAPI.h"

#include "common/AllowedSite.h"
#include "common/MasterPluginVersion.h"
#include "common/PageTextForLog.h"
#include "common/ProductPaths.h"
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/ScriptError.h"
#include "talk/base/logging.h"

// getErrorString indexes this table directly, so its order is the code numbering: entry n is the
// text for code n.
const std::string errorStringTable[35] = {
    "Success",
    "Selected Audio Devices unavailable",
    "Passed stream is NULL",
    "Rendering Window is NULL. It did not get created in slave correctly",
    "Signalling channel is not yet created",
    "Unable to login",
    "Local media info passed as input is incorrect",
    "getUserMedia api is not called before creating newPeerConnection",
    "Invalid username. Username should be in the form user@domain",
    "Remote stream not yet created",
    "Already logged in",
    "Incorrect Date string pattern",
    "Invalid URL",
    "No Logs available for given search criteria",
    "Logs not found",
    "AutoUpate, Download operation failed ",
    "AutoUpate, Installation operation failed",
    "Error in Media initialization",
    "Error in Presence initialization",
    "Presentation request failed",
    "Call to server failed",
    "Setting of Mic Enhancements Failed",
    "Setting of Speaker Enhancements Failed",
    "Error in Selected Speakers",
    "XP Version not supported",
    "Selected microphone is not working",
    "Selected speaker is not working",
    "No CA Certificate",
    "Log upload already in progress",
    "Error in uploading log files",
    "Canceled uploading logs",
    "RTCP timed out",
    "Linux auto update is not supported",
    "Some meeting is already running in same browser",
    "Invalid error code. Greater than max error code. ",
};

namespace {

// Where the table keeps the text shared by every code without one of its
// own (34 and above, and every negative code).
const int kInvalidCodeTextIndex = 34;

// The page's current address; empty when it cannot be read.
std::string pageAddress(const boost::shared_ptr<FB::BrowserHost>& host) {
    // Any std::exception from the window wrapper or from reading the address is caught and logged,
    // so the caller gets an empty address instead of an exception.
    try {
        if (!host) return "";
        const boost::shared_ptr<FB::DOM::Window> window = host->windowWrapper();
        return window ? window->locationHref() : "";
    } catch (const std::exception& e) {
        LOG(LS_INFO) << "Could not read the page address: " << qmkhelpers::pageTextForLog(e.what());
        return "";
    }
}

}  // namespace

qmkinstallpluginAPI::qmkinstallpluginAPI(const boost::weak_ptr<qmkinstallplugin>& plugin,
                                         const boost::shared_ptr<FB::BrowserHost>& host)
    : FB::JSAPIAuto("<JSAPI-Auto Javascript Object>"), plugin(plugin), host(host) {
    // The engine gets the host before any script method can reach it.
    engine.setHost(host);
    // Each string is the name the page calls; make_method converts the script arguments to the
    // member's parameter types.
    defineMethod("echo", FB::make_method(this, &qmkinstallpluginAPI::echo));
    defineMethod("updatePlugin", FB::make_method(this, &qmkinstallpluginAPI::updatePlugin));
    defineMethod("getVersion", FB::make_method(this, &qmkinstallpluginAPI::getVersion));
    defineMethod("getErrorString", FB::make_method(this, &qmkinstallpluginAPI::getErrorString));
    defineMethod("getMasterVersion", FB::make_method(this, &qmkinstallpluginAPI::getMasterVersion));
}

qmkinstallpluginAPI::~qmkinstallpluginAPI() {}

boost::shared_ptr<qmkinstallplugin> qmkinstallpluginAPI::ownerPlugin() {
    // lock yields null once the core is destroyed, so every caller gets either a live core or the
    // script error.
    const boost::shared_ptr<qmkinstallplugin> owner = plugin.lock();
    if (!owner) throw FB::script_error("The plugin is invalid");
    return owner;
}

// Returns the argument unchanged, whatever its type.
FB::variant qmkinstallpluginAPI::echo(const FB::variant& message) { return message; }

void qmkinstallpluginAPI::updatePlugin(const std::string& url, const FB::JSObjectPtr& success,
                                       const FB::JSObjectPtr& failure, const FB::JSObjectPtr& progress) {
    // The window attachment refuses other sites, but the page keeps this
    // object: without a test of its own any page could have the plug-in
    // fetch and install a package of its choice.
    const std::string address = pageAddress(host);
    if (!qmkhelpers::isAllowedSite(address)) {
        // The address is the page's to choose: any length, any bytes.
        LOG(LS_INFO) << "updatePlugin refused for page " << qmkhelpers::pageTextForLog(address);
        throw FB::script_error(qmkhelpers::refusedSiteMessage);
    }
    // Only an allowed page gets here; the URL and the three page functions go to the engine as
    // given.
    engine.startUpdate(url, success, failure, progress);
}

std::string qmkinstallpluginAPI::getVersion() { return qmkhelpers::getPluginVersion(); }

std::string qmkinstallpluginAPI::getErrorString(int code) {
    LOG(LS_INFO) << "getErrorString" << ": " << code;
    // Codes outside 0 to 34 fall back to index 34. For example, getErrorString(5) gives "Unable to
    // login" and 33 gives its own text, while 40 and -1 both give the last entry.
    return errorStringTable[code < 0 || code > kInvalidCodeTextIndex ? kInvalidCodeTextIndex : code];
}

std::string qmkinstallpluginAPI::getMasterVersion() { return qmkhelpers::getMasterPluginVersion(); }

// Reached from the core's stopUpdates.
void qmkinstallpluginAPI::instanceStopped() { engine.instanceStopped(); }

void qmkinstallpluginAPI::forwardDownloadResult(bool success, const FB::HttpHeaderMap& headers,
                                                const boost::shared_array<uint8_t>& data, size_t size,
                                                float percent, bool final) {
    // Passes the download outcome straight to the engine; percent and final are whatever the
    // caller gives.
    engine.updatePluginCallback(success, headers, data, size, percent, final);
}

void qmkinstallpluginAPI::forwardRunInstaller(std::string installerPath) {
    engine.runInstaller(installerPath);
}

// The subtraction is done in int64_t before the conversion to double. For example, a = 1,500,000
// and b = 500,000 give 1,000,000 * 10 / 1,000,000 = 10.0.
double scaledDifference(int64_t a, int64_t b) { return static_cast<double>(a - b) * 10.0 / 1000000.0; }
