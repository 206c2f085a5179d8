#pragma once
// What the update engine runs against in tests: a fake browser host whose
// downloads are fake streams the test drives, three recording page
// functions, stub "yum" and "gpk-install-local-file" programs, and a
// system log of the test's own. The home directory is the test program's
// wrapped one (RUN_TESTS_IN_WRAPPED_HOME); the downloads directory starts
// out missing.
#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "PluginCore/BrowserStreamRequest.h"
#include "ScriptingCore/fake_page_object.h"
#include "common/ProductPaths.h"
#include "support/fake_browser_host.h"
#include "support/stub_programs.h"
#include "support/wrapped_home.h"
#include "syslog_receiver.h"
#include "tests/PluginCore/fake_stream.h"

namespace testsupport {

class UpdateFixture : public ::testing::Test {
protected:
    typedef boost::shared_ptr<QueuedCallRecorder> PageFunction;

    UpdateFixture()
        : host(boost::make_shared<FakeBrowserHost>()),
          success(boost::make_shared<QueuedCallRecorder>(host)),
          failure(boost::make_shared<QueuedCallRecorder>(host)),
          progress(boost::make_shared<QueuedCallRecorder>(host)) {
        boost::system::error_code ec;
        boost::filesystem::remove_all(wrappedHome() + "/.config", ec);
        downloads = qmkhelpers::getDownloadDir();
        stubs.add("yum", 1);
        stubs.add("gpk-install-local-file", 0);
        host->streamMaker = [this](const FB::BrowserStreamRequest& request) {
            requests.push_back(request);
            stream = boost::make_shared<eventtest::FakeStream>(request.targetUri.format(true), request.asFile,
                                                                request.seekRequested, request.bufferSize);
            streams.push_back(stream);
            // Open from the start, as the browser has it: a download the test
            // leaves unfinished then ends (failed) when the host shuts down.
            stream->open();
            return stream;
        };
    }
    ~UpdateFixture() override { host->shutDownHost(); }

    // The browser delivers `bytes` as the latest download (or `to`) and
    // ends it.
    void deliver(const std::string& bytes, bool succeeded = true, eventtest::FakeStreamPtr to = nullptr) {
        if (!to) to = stream;
        ASSERT_TRUE(to) << "no download was started";
        to->data(bytes, 0, 100.0f);
        to->complete(succeeded);
    }

    // The values the page function received so far, once the calls queued
    // for the main thread have run.
    std::vector<double> received(const PageFunction& function) {
        host->pumpMainThread();
        std::vector<double> values;
        for (const auto& call : function->queuedCalls())
            values.push_back(call.args.empty() ? -1 : call.args[0].convertTo<double>());
        return values;
    }
    // Runs the calls queued for the main thread as they come (from the
    // installer thread) until the page functions have received `count`
    // reports in all; false when they stop coming.
    bool awaitReports(size_t count) {
        for (;;) {
            host->pumpMainThread();
            size_t total = 0;
            for (const PageFunction& function : {success, failure}) total += function->queuedCalls().size();
            if (total >= count) return true;
            if (!host->waitForQueuedCalls(1)) return false;
        }
    }

    std::string downloadPath(const std::string& name) const { return downloads + "/" + name; }
    // The arguments of each run of the package installer.
    std::vector<std::vector<std::string>> installerRuns() const { return stubs.runs("gpk-install-local-file"); }

    boost::shared_ptr<FakeBrowserHost> host;
    PageFunction success, failure, progress;
    StubPrograms stubs;
    SyslogReceiver syslog;
    std::string downloads;
    std::vector<FB::BrowserStreamRequest> requests;
    std::vector<eventtest::FakeStreamPtr> streams;  // every download, in order
    eventtest::FakeStreamPtr stream;                // the latest
};

}  // namespace testsupport
