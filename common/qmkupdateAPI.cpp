#include "common/qmkupdateAPI.h"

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
// interleave them, and the directory is not emptied under an installer this
// process started and that still runs.
std::mutex g_downloadsMutex;
int g_runningInstallers = 0;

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
// (a query stays part of it). Empty when it is no usable file name.
std::string installerNameOf(const std::string& url) {
    const std::string name = fs::path(url).filename().string();
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileName ||
        name.find('\0') != std::string::npos || name.find('/') != std::string::npos)
        return "";
    return name;
}

// Makes sure the downloads directory is a real directory (a symbolic link
// there counts as one that cannot be made) and empties it, unless an
// installer of this process still runs. Caller holds g_downloadsMutex.
bool prepareDownloadDir(const fs::path& dir) {
    boost::system::error_code ec;
    const fs::file_status status = fs::symlink_status(dir, ec);
    if (fs::is_symlink(status)) {
        LOG(LS_INFO) << "Downloads directory is a symbolic link: " << dir.string();
        return false;
    }
    if (!fs::is_directory(status)) {
        LOG(LS_INFO) << "Creating directory with path: " << dir.string();
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(fs::symlink_status(dir, ec))) return false;
    }
    if (g_runningInstallers > 0) {
        LOG(LS_INFO) << "An installer still runs; the downloads directory is kept: " << dir.string();
        return true;
    }
    LOG(LS_INFO) << "Deleting all files from directory: " << dir.string();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        boost::system::error_code removeError;
        fs::remove(it->path(), removeError);
        if (removeError)
            LOG(LS_INFO) << "Could not remove " << it->path().string() << ": " << removeError.message();
    }
    if (ec) LOG(LS_INFO) << "Could not list " << dir.string() << ": " << ec.message();
    LOG(LS_INFO) << "Files deletion complete";
    return true;
}

// Writes the installer into a file that did not exist before (no link is
// followed); a file that could not be written whole is removed again.
bool saveInstaller(const std::string& path, const boost::shared_array<uint8_t>& data, size_t size) {
    talk_base::FileStream file;
    int error = 0;
    if (!file.OpenFile(path, "wbx", &error)) {
        LOG_E(LS_INFO, ERRNO, error) << "Could not create the installer file " << path;
        return false;
    }
    LOG(LS_INFO) << "installerPath " << path;
    const bool written =
        (size == 0 || file.WriteAllBytes(data.get(), size, nullptr, &error) == talk_base::IO_OK) && file.Flush();
    file.CloseStream();
    if (!written) {
        LOG_E(LS_INFO, ERRNO, error) << "Could not write the installer file " << path;
        boost::system::error_code ec;
        fs::remove(path, ec);
        return false;
    }
    LOG(LS_INFO) << "Close successfully ";
    return true;
}

// Runs the package installer and reports its outcome: 0 to the success
// function when there is one, 16 to the failure function on failure.
void installAndReport(const std::string& path, const FB::JSObjectPtr& success, const FB::JSObjectPtr& failure) {
    std::string shown = path;
    qmkhelpers::quoted(shown);
    LOG(LS_INFO) << "Installer command: " << "gpk-install-local-file " << shown;
    const int status = qmkhelpers::runProgram({"gpk-install-local-file", path});
    LOG(LS_INFO) << "Installer return code : " << status;
    if (status == 0) {
        report(success, FB::variant(kSuccess));
    } else {
        report(failure, FB::variant(kInstallFailed));
    }
}

// The installer thread's body: its own copies of everything it uses.
void installerThread(const std::string& path, const FB::JSObjectPtr& success, const FB::JSObjectPtr& failure) {
    try {
        installAndReport(path, success, failure);
    } catch (const std::exception& e) {
        LOG(LS_INFO) << "Installer thread failed: " << e.what();
    } catch (...) {
        LOG(LS_INFO) << "Installer thread failed";
    }
    {
        std::lock_guard<std::mutex> lock(g_downloadsMutex);
        --g_runningInstallers;
    }
    LOG(LS_INFO) << "Installer thread ended";
}

}  // namespace

struct qmkupdateAPI::Session {
    FB::JSObjectPtr success;
    FB::JSObjectPtr failure;
    FB::JSObjectPtr progress;
    boost::shared_ptr<FB::BrowserHost> host;
    std::string url;
    boost::thread installer;
    Timing clock;
    // Wall-clock seconds of the last progress report; 0, so the first
    // report always goes out.
    double lastNotice = 0;

    ~Session() {
        if (installer.joinable()) installer.detach();
    }

    void onProgress(float percent) {
        const double elapsed = clock.WallSeconds() - lastNotice;
        // A percentage that is no number is never >= 100.
        if (elapsed >= kProgressInterval || percent >= 100.0f) {
            lastNotice = clock.WallSeconds();
            LOG(LS_INFO) << "Notified We have Completed % " << percent << "Notify Duration is " << elapsed;
            report(progress, FB::variant(percent));
        } else {
            LOG(LS_VERBOSE) << "Skip Notification  Hi We have Completed % " << percent << "Notify Duration is "
                            << elapsed;
        }
    }

    // Without a failure function there is nobody to tell, and nothing is
    // logged as reported.
    void fail(int code) {
        if (!failure) return;
        report(failure, FB::variant(code));
        LOG(LS_INFO) << "updatePluginCallback FAILED ";
    }

    void onDownloaded(const boost::shared_array<uint8_t>& data, size_t size) {
        const std::string name = installerNameOf(url);
        if (name.empty()) {
            LOG(LS_INFO) << "No usable installer file name in " << url;
            return fail(kDownloadFailed);
        }
        std::string dir;
        try {
            dir = qmkhelpers::getDownloadDir();
        } catch (const std::exception& e) {
            LOG(LS_INFO) << "No downloads directory: " << e.what();
            return fail(kDownloadFailed);
        }
        const std::string path = dir + "/" + name;

        std::unique_lock<std::mutex> lock(g_downloadsMutex);
        if (!prepareDownloadDir(dir)) {
            qmkhelpers::systemLogError("Quillmark Install Error in creating dir");
            lock.unlock();
            return fail(kDownloadFailed);
        }
        if (!saveInstaller(path, data, size)) {
            lock.unlock();
            return fail(kDownloadFailed);
        }
        LOG(LS_INFO) << "Create process started";
        try {
            boost::thread started(installerThread, path, success, failure);
            ++g_runningInstallers;
            if (installer.joinable()) installer.detach();
            installer = std::move(started);
        } catch (const std::exception& e) {
            lock.unlock();
            LOG(LS_INFO) << "Could not start the installer thread: " << e.what();
            return fail(kInstallFailed);
        }
        lock.unlock();
        LOG(LS_INFO) << "Create process stopped ";
        LOG(LS_INFO) << "updatePluginCallback SUCCESS ";
        LOG(LS_INFO) << "Len  " << size;
    }

    void onResult(bool succeeded, const boost::shared_array<uint8_t>& data, size_t size, float percent,
                  bool final) {
        if (!final) return onProgress(percent);
        LOG(LS_INFO) << "Started updatePluginCallback ";
        if (!succeeded) return fail(kDownloadFailed);
        onDownloaded(data, size);
    }
};

qmkupdateAPI::qmkupdateAPI() : session(boost::make_shared<Session>()) {}

qmkupdateAPI::~qmkupdateAPI() {}

void qmkupdateAPI::setHost(const boost::shared_ptr<FB::BrowserHost>& host) { session->host = host; }

void qmkupdateAPI::startUpdate(const std::string& url, const FB::JSObjectPtr& success,
                               const FB::JSObjectPtr& failure, const FB::JSObjectPtr& progress) {
    session->url = url;
    session->success = success;
    session->failure = failure;
    session->progress = progress;

    const std::string package = qmkhelpers::getMasterPluginName();
    LOG(LS_INFO) << "Installer command: " << "yum -y update " << package;
    const int status = qmkhelpers::runProgram({"yum", "-y", "update", package});
    LOG(LS_INFO) << "Installer return code : " << status;
    if (status == 0) {
        report(success, FB::variant(kSuccess));
        return;
    }

    LOG(LS_INFO) << "Request for URL " << url;
    if (!session->host) {
        LOG(LS_INFO) << "No browser to download with";
        session->fail(kDownloadFailed);
        return;
    }
    LOG(LS_INFO) << "*****Start SimpleStreamHelper::AsyncGet";
    const boost::weak_ptr<Session> weak = session;
    const FB::HttpResultCallback callback = [weak](bool succeeded, const FB::HttpHeaderMap&,
                                                   const boost::shared_array<uint8_t>& data, size_t size,
                                                   float percent, bool final) {
        // The engine may be gone by the time the download ends.
        if (const boost::shared_ptr<Session> alive = weak.lock()) alive->onResult(succeeded, data, size, percent, final);
    };
    FB::SimpleStreamHelper::AsyncGet(session->host, FB::URI::parse(url), callback, true, kBlockSize);
    LOG(LS_INFO) << "****End  SimpleStreamHelper::AsyncGet";
}

void qmkupdateAPI::updatePluginCallback(bool success, const FB::HttpHeaderMap&,
                                        const boost::shared_array<uint8_t>& data, size_t size, float percent,
                                        bool final) {
    session->onResult(success, data, size, percent, final);
}

void qmkupdateAPI::runInstaller(std::string installerPath) {
    installAndReport(installerPath, session->success, session->failure);
}
