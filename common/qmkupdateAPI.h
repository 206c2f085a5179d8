#pragma once
// The update engine behind the script method "updatePlugin": first the
// package manager's update of the main plug-in ("yum -y update qmkplugin");
// when that fails, a download of the installer package the page named, saved
// in the downloads directory and handed to the desktop package installer
// ("gpk-install-local-file") on a thread of its own. The page learns the
// outcome only through its three functions: 0 for success, 15 when the
// download or its saving failed, 16 when the installer failed, and the
// download percentage (at most every 0.5 s, always at 100).
//
// One engine per installer scriptable object, which holds it by value.
// Programs run without a shell, so nothing in the URL can run commands.
//
// Threads: setHost, startUpdate and updatePluginCallback on the browser's
// main thread; the installer thread works on its own copies of the installer
// path and page functions. The download callback and the installer thread
// reach the engine only weakly: after the engine is gone a late download
// result is dropped, and a running installer still reports to the functions
// it was given. Nothing raises into the browser except what startUpdate
// documents.
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/shared_array.hpp>
#include <boost/shared_ptr.hpp>

#include "PluginCore/HttpTypes.h"
#include "ScriptingCore/APITypes.h"

namespace FB {
class BrowserHost;
}

class qmkupdateAPI {
public:
    qmkupdateAPI();
    // A running installer thread is detached, not waited for; a download in
    // flight reports to nobody.
    virtual ~qmkupdateAPI();
    qmkupdateAPI(const qmkupdateAPI&) = delete;
    qmkupdateAPI& operator=(const qmkupdateAPI&) = delete;

    void setHost(const boost::shared_ptr<FB::BrowserHost>& host);

    // Runs the package manager's update (the main thread waits for it); on
    // success reports 0, otherwise starts the download of `url`. The URL and
    // the page functions (any may be empty) replace those of earlier calls.
    // Raises the URL parser's and the download helper's errors.
    void startUpdate(const std::string& url, const FB::JSObjectPtr& success, const FB::JSObjectPtr& failure,
                     const FB::JSObjectPtr& progress);

    // The download's result callback (FB::HttpResultCallback). Progress goes
    // to the page; a final failure reports 15; a final success saves the
    // installer and starts the installer thread.
    void updatePluginCallback(bool success, const FB::HttpHeaderMap& headers,
                              const boost::shared_array<uint8_t>& data, size_t size, float percent, bool final);

    // Runs the package installer on `installerPath` on the calling thread and
    // reports 0 or 16 to the current page functions.
    void runInstaller(std::string installerPath);

    // The engine's state, shared with the download callback (weakly).
    struct Session;

private:
    boost::shared_ptr<Session> session;
};
