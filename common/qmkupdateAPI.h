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
// Each call keeps its own address, installer name and page functions, so
// calls in flight side by side never take each other's file or report to
// each other's page; each reports its end once.
//
// Threads: setHost, startUpdate, updatePluginCallback and instanceStopped on
// the browser's main thread; an installer thread holds only its call's
// record and its own copy of the installer path. Page functions are released
// on the main thread only: when a later call starts (those of calls that
// ended), at instanceStopped and when the engine goes (all). After that a
// download result is dropped and a running installer reports to nobody.
// Nothing raises into the browser except what startUpdate documents.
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
    // A running installer thread is detached, not waited for; it and a
    // download in flight report to nobody. Releases every page function.
    virtual ~qmkupdateAPI();
    qmkupdateAPI(const qmkupdateAPI&) = delete;
    qmkupdateAPI& operator=(const qmkupdateAPI&) = delete;

    void setHost(const boost::shared_ptr<FB::BrowserHost>& host);

    // Runs the package manager's update (the main thread waits for it); on
    // success reports 0, otherwise starts the download of `url`. The page
    // functions (any may be empty) serve this call only. Raises the URL
    // parser's and the download helper's errors. After instanceStopped it
    // does nothing.
    void startUpdate(const std::string& url, const FB::JSObjectPtr& success, const FB::JSObjectPtr& failure,
                     const FB::JSObjectPtr& progress);

    // A download result (FB::HttpResultCallback) for the latest call; each
    // download's own callback works the same way for its own call. Progress
    // goes to the page; a final failure reports 15; a final success saves
    // the installer and starts the installer thread.
    void updatePluginCallback(bool success, const FB::HttpHeaderMap& headers,
                              const boost::shared_array<uint8_t>& data, size_t size, float percent, bool final);

    // Runs the package installer on `installerPath` on the calling thread and
    // reports 0 or 16 to the latest call's page functions, unless that call
    // has reported its end already.
    void runInstaller(std::string installerPath);

    // The plug-in instance is going: every page function is released here
    // (main thread), downloads still in flight are dropped when they end,
    // running installers report nothing, and no new call starts.
    void instanceStopped();

    // The engine's state, shared with the download callbacks (weakly).
    struct Session;

private:
    boost::shared_ptr<Session> session;
};
