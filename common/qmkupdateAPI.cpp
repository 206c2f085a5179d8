#include "common/qmkupdateAPI.h"

#include "common/OwnLibrary.h"
#include "common/PageTextForLog.h"
#include "common/ProductPaths.h"
#include "common/ProgramRunner.h"
#include "common/SystemLog.h"
#include "PluginCore/SimpleStreamHelper.h"
#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/URI.h"
#include "talk/base/filestream.h"
#include "talk/base/logging.h"
#include "talk/base/timing.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>
#include <boost/weak_ptr.hpp>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

namespace fs = boost::filesystem;

namespace {

const int kSuccess = 0;
const int kDownloadFailed = 15;
const int kInstallFailed = 16;
const double kProgressInterval = 0.5;
const size_t kBlockSize = 131072;
const size_t kMaxFileName = 255;

// Emptying the downloads directory, saving the installer and starting the
// installer thread are one step in the process: two instances never
// interleave them. The emptying spares the files that installers this
// process started still read: a path is in use from just before its
// installer thread starts until its installer has ended.
std::mutex g_downloadsMutex;

// The paths in use. A multiset, so a name that went missing under a running
// installer and was saved anew stays in use until both installers have
// ended. Made when the first installer starts and freed at exit, where an
// installer thread may still run and end later; null means none is in use.
// Under g_downloadsMutex.
std::multiset<std::string>* g_filesInUse = nullptr;
struct FilesInUseRelease {
    ~FilesInUseRelease() {
        std::lock_guard<std::mutex> lock(g_downloadsMutex);
        delete g_filesInUse;
        g_filesInUse = nullptr;
    }
} g_filesInUseRelease;

// Caller holds g_downloadsMutex.
bool isInUse(const std::string& path) { return g_filesInUse && g_filesInUse->count(path); }
void beginUseOf(const std::string& path) {
    if (!g_filesInUse) g_filesInUse = new std::multiset<std::string>;
    g_filesInUse->insert(path);
}
void dropUseOf(const std::string& path) {
    if (!g_filesInUse) return;
    const auto found = g_filesInUse->find(path);
    if (found != g_filesInUse->end()) g_filesInUse->erase(found);
}

// The installer of `path` no longer reads it. Takes g_downloadsMutex.
void endUseOf(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_downloadsMutex);
    dropUseOf(path);
}

// Calls a page function, when there is one, with one value; the call is
// queued for the main thread. Any thread.
void report(const FB::JSObjectPtr& function, const FB::variant& value) {
    if (!function) return;
    try {
        function->callMethodAsync("", FB::VariantList{value});
    } catch (const std::exception& e) {
        LOG(LS_INFO) << "Could not report to the page: " << e.what();
    }
}

// The installer's file name: the last element of the URL read as a path
// (a query stays part of it). Empty when it is no usable file name; a
// control character (a line break, say) is none: the name reaches the
// installer's dialog and the log.
std::string installerNameOf(const std::string& url) {
    const std::string name = fs::path(url).filename().string();
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileName ||
        qmkhelpers::hasControlCharacter(name) || name.find('/') != std::string::npos)
        return "";
    return name;
}

// Makes sure the downloads directory is a real directory (a symbolic link
// there counts as one that cannot be made) and empties it of all but the
// files in use. Caller holds g_downloadsMutex.
bool prepareDownloadDir(const std::string& dir) {
    boost::system::error_code ec;
    const fs::file_status status = fs::symlink_status(dir, ec);
    if (fs::is_symlink(status)) {
        LOG(LS_INFO) << "Downloads directory is a symbolic link: " << dir;
        return false;
    }
    if (!fs::is_directory(status)) {
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(fs::symlink_status(dir, ec))) return false;
        LOG(LS_INFO) << "Creating directory with path: " << dir;
    }
    LOG(LS_INFO) << "Deleting all files from directory: " << dir;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Named as the installer path is made, so the two compare.
        const std::string name = it->path().filename().string();
        if (isInUse(dir + "/" + name)) {
            LOG(LS_INFO) << "Kept, its installer still runs: " << qmkhelpers::pageTextForLog(name);
            continue;
        }
        boost::system::error_code removeError;
        fs::remove(it->path(), removeError);
        if (removeError)
            LOG(LS_INFO) << "Could not remove " << qmkhelpers::pageTextForLog(it->path().string()) << ": "
                         << removeError.message();
    }
    if (ec) LOG(LS_INFO) << "Could not list " << dir << ": " << ec.message();
    LOG(LS_INFO) << "Files deletion complete";
    return true;
}

// Writes the installer into a file that did not exist before (no link is
// followed); a file that could not be written whole is removed again.
bool saveInstaller(const std::string& path, const boost::shared_array<uint8_t>& data, size_t size) {
    talk_base::FileStream file;
    int error = 0;
    if (!file.OpenFile(path, "wbx", &error)) {
        LOG_E(LS_INFO, ERRNO, error) << "Could not create the installer file " << qmkhelpers::pageTextForLog(path);
        return false;
    }
    LOG(LS_INFO) << "installerPath " << qmkhelpers::pageTextForLog(path);
    const bool written =
        (size == 0 || file.WriteAllBytes(data.get(), size, nullptr, &error) == talk_base::IO_OK) && file.Flush();
    file.CloseStream();
    if (!written) {
        LOG_E(LS_INFO, ERRNO, error) << "Could not write the installer file " << qmkhelpers::pageTextForLog(path);
        boost::system::error_code ec;
        fs::remove(path, ec);
        return false;
    }
    LOG(LS_INFO) << "Close successfully ";
    return true;
}

// One "updatePlugin" call that went on past the package manager: the
// address it named and the page functions it reports to, its own whatever
// later calls name. Shared by the engine, the call's download callback and
// its installer thread.
//
// The page functions are used under `mutex` only, and only the engine lets
// go of them (release), on the browser's main thread: a thread that outlives
// the instance never holds a page object, and calls nothing of the page
// once they are released.
class UpdateCall {
public:
    UpdateCall(const std::string& url, const FB::JSObjectPtr& success, const FB::JSObjectPtr& failure,
               const FB::JSObjectPtr& progress)
        : url(url), success(success), failure(failure), progress(progress) {}

    const std::string url;
    // Wall-clock seconds of the last progress report; 0, so the first
    // report always goes out. Main thread.
    double lastNotice = 0;

    // Reports the call's end, once: 0 to the success function, any other
    // code to the failure function. Answers whether a function got it;
    // later ends, and ends after release, report nothing. Any thread.
    bool finish(int code) {
        std::lock_guard<std::mutex> lock(mutex);
        if (ended) return false;
        ended = true;
        const FB::JSObjectPtr& function = code == kSuccess ? success : failure;
        if (!function) return false;
        report(function, FB::variant(code));
        return true;
    }
    void reportProgress(float percent) {
        std::lock_guard<std::mutex> lock(mutex);
        report(progress, FB::variant(percent));
    }

    bool hasEnded() const {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
    bool isReleased() const {
        std::lock_guard<std::mutex> lock(mutex);
        return released;
    }
    // Lets go of the page functions, on the calling thread, which must be
    // the main one; from then on the call reports nothing.
    void release() {
        FB::JSObjectPtr gone[3];
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            gone[0].swap(success);
            gone[1].swap(failure);
            gone[2].swap(progress);
        }
        // Dropped here, outside the lock: the last reference to a page
        // object hands its browser object back.
    }

private:
    mutable std::mutex mutex;
    FB::JSObjectPtr success, failure, progress;
    bool ended = false;
    bool released = false;
};

typedef boost::shared_ptr<UpdateCall> UpdateCallPtr;

// Runs the package installer on `path` and returns what it returned.
int runPackageInstaller(const std::string& path) {
    std::string shown = path;
    qmkhelpers::quoted(shown);
    LOG(LS_INFO) << "Installer command: " << "gpk-install-local-file " << qmkhelpers::pageTextForLog(shown);
    const int status = qmkhelpers::runProgram({"gpk-install-local-file", path});
    LOG(LS_INFO) << "Installer return code : " << status;
    return status;
}

// The outcome for the page: 0 to the success function when there is one,
// 16 to the failure function on failure.
void reportInstalled(int status, UpdateCall& call) { call.finish(status == 0 ? kSuccess : kInstallFailed); }

// The installer thread's body. It holds its call (whose page functions the
// engine may release meanwhile) and its own copy of the path, nothing of the
// engine, the instance or its host. Its file is no longer in use once the
// installer has ended, before the page hears of it: a call the page makes
// on hearing it may replace the file.
void installerThread(const UpdateCallPtr& call, const std::string& path) {
    bool inUse = true;
    try {
        const int status = runPackageInstaller(path);
        endUseOf(path);
        inUse = false;
        reportInstalled(status, *call);
    } catch (const std::exception& e) {
        LOG(LS_INFO) << "Installer thread failed: " << e.what();
    } catch (...) {
        LOG(LS_INFO) << "Installer thread failed";
    }
    if (inUse) endUseOf(path);
    LOG(LS_INFO) << "Installer thread ended";
}

}  // namespace

struct qmkupdateAPI::Session {
    boost::shared_ptr<FB::BrowserHost> host;
    // The calls whose page functions the engine still holds, oldest first;
    // the last one is the latest call. Main thread.
    std::vector<UpdateCallPtr> calls;
    boost::thread installer;
    Timing clock;
    // The instance has stopped: every call is released, no new one starts.
    bool stopped = false;

    ~Session() {
        releaseCalls(false);
        if (installer.joinable()) installer.detach();
    }

    UpdateCallPtr latest() const { return calls.empty() ? UpdateCallPtr() : calls.back(); }

    // Releases the calls that have reported their end (all calls when
    // `endedOnly` is false) and forgets them.
    void releaseCalls(bool endedOnly) {
        std::vector<UpdateCallPtr> kept;
        for (const UpdateCallPtr& call : calls) {
            if (endedOnly && !call->hasEnded()) {
                kept.push_back(call);
            } else {
                call->release();
            }
        }
        calls.swap(kept);
    }

    void onProgress(UpdateCall& call, float percent) {
        const double elapsed = clock.WallSeconds() - call.lastNotice;
        // A percentage that is no number is never >= 100.
        if (elapsed >= kProgressInterval || percent >= 100.0f) {
            call.lastNotice = clock.WallSeconds();
            LOG(LS_INFO) << "Notified We have Completed % " << percent << "Notify Duration is " << elapsed;
            call.reportProgress(percent);
        } else {
            LOG(LS_VERBOSE) << "Skip Notification  Hi We have Completed % " << percent << "Notify Duration is "
                            << elapsed;
        }
    }

    // Without a failure function there is nobody to tell, and nothing is
    // logged as reported.
    static void fail(UpdateCall& call, int code) {
        if (call.finish(code)) LOG(LS_INFO) << "updatePluginCallback FAILED ";
    }

    void onDownloaded(const UpdateCallPtr& call, const boost::shared_array<uint8_t>& data, size_t size) {
        const std::string name = installerNameOf(call->url);
        if (name.empty()) {
            LOG(LS_INFO) << "No usable installer file name in " << qmkhelpers::pageTextForLog(call->url);
            return fail(*call, kDownloadFailed);
        }
        std::string dir;
        try {
            dir = qmkhelpers::getDownloadDir();
        } catch (const std::exception& e) {
            LOG(LS_INFO) << "No downloads directory: " << e.what();
            return fail(*call, kDownloadFailed);
        }
        const std::string path = dir + "/" + name;

        std::unique_lock<std::mutex> lock(g_downloadsMutex);
        if (!prepareDownloadDir(dir)) {
            qmkhelpers::systemLogError("Quillmark Install Error in creating dir");
            lock.unlock();
            return fail(*call, kDownloadFailed);
        }
        if (!saveInstaller(path, data, size)) {
            lock.unlock();
            return fail(*call, kDownloadFailed);
        }
        LOG(LS_INFO) << "Create process started";
        // The thread may outlive the instance and the browser's hold on
        // the library.
        qmkhelpers::keepOwnLibraryLoaded();
        beginUseOf(path);
        try {
            boost::thread started(installerThread, call, path);
            if (installer.joinable()) installer.detach();
            installer = std::move(started);
        } catch (const std::exception& e) {
            dropUseOf(path);
            lock.unlock();
            LOG(LS_INFO) << "Could not start the installer thread: " << e.what();
            return fail(*call, kInstallFailed);
        }
        lock.unlock();
        LOG(LS_INFO) << "Create process stopped ";
        LOG(LS_INFO) << "updatePluginCallback SUCCESS ";
        LOG(LS_INFO) << "Len  " << size;
    }

    void onResult(const UpdateCallPtr& call, bool succeeded, const boost::shared_array<uint8_t>& data, size_t size,
                  float percent, bool final) {
        // Released: the instance has stopped, and a late result is dropped.
        if (call->isReleased()) return;
        if (!final) return onProgress(*call, percent);
        LOG(LS_INFO) << "Started updatePluginCallback ";
        if (!succeeded) return fail(*call, kDownloadFailed);
        onDownloaded(call, data, size);
    }
};

qmkupdateAPI::qmkupdateAPI() : session(boost::make_shared<Session>()) {}

qmkupdateAPI::~qmkupdateAPI() {}

void qmkupdateAPI::setHost(const boost::shared_ptr<FB::BrowserHost>& host) { session->host = host; }

void qmkupdateAPI::startUpdate(const std::string& url, const FB::JSObjectPtr& success,
                               const FB::JSObjectPtr& failure, const FB::JSObjectPtr& progress) {
    if (session->stopped) {
        LOG(LS_INFO) << "updatePlugin after the instance stopped: nothing done";
        return;
    }
    session->releaseCalls(true);
    const UpdateCallPtr call = boost::make_shared<UpdateCall>(url, success, failure, progress);
    session->calls.push_back(call);

    const std::string package = qmkhelpers::getMasterPluginName();
    LOG(LS_INFO) << "Installer command: " << "yum -y update " << package;
    const int status = qmkhelpers::runProgram({"yum", "-y", "update", package});
    LOG(LS_INFO) << "Installer return code : " << status;
    if (status == 0) {
        call->finish(kSuccess);
        return;
    }

    LOG(LS_INFO) << "Request for URL " << qmkhelpers::pageTextForLog(url);
    if (!session->host) {
        LOG(LS_INFO) << "No browser to download with";
        Session::fail(*call, kDownloadFailed);
        return;
    }
    LOG(LS_INFO) << "*****Start SimpleStreamHelper::AsyncGet";
    const boost::weak_ptr<Session> weak = session;
    const FB::HttpResultCallback callback = [weak, call](bool succeeded, const FB::HttpHeaderMap&,
                                                         const boost::shared_array<uint8_t>& data, size_t size,
                                                         float percent, bool final) {
        // The engine may be gone by the time the download ends.
        if (const boost::shared_ptr<Session> alive = weak.lock())
            alive->onResult(call, succeeded, data, size, percent, final);
    };
    // Normal delivery, not as a file: the bytes come through NPP_Write and
    // nothing here reads a file copy, while an engine that made one keeps it
    // open (deleted, with the partial download) when the page removes the
    // plug-in mid-download.
    FB::SimpleStreamHelper::AsyncGet(session->host, FB::URI::parse(url), callback, false, kBlockSize);
    LOG(LS_INFO) << "****End  SimpleStreamHelper::AsyncGet";
}

void qmkupdateAPI::updatePluginCallback(bool success, const FB::HttpHeaderMap&,
                                        const boost::shared_array<uint8_t>& data, size_t size, float percent,
                                        bool final) {
    if (const UpdateCallPtr call = session->latest()) session->onResult(call, success, data, size, percent, final);
}

void qmkupdateAPI::runInstaller(std::string installerPath) {
    UpdateCallPtr call = session->latest();
    if (!call) call = boost::make_shared<UpdateCall>("", nullptr, nullptr, nullptr);
    reportInstalled(runPackageInstaller(installerPath), *call);
}

void qmkupdateAPI::instanceStopped() {
    session->stopped = true;
    session->releaseCalls(false);
}
