#include "common/qmkupdateAPI.h"

#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "talk/base/timing.h"
#include "tests/talk/base/log_capture.h"
#include "update_fixture.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cmath>
#include <memory>
#include <sstream>

RUN_TESTS_IN_WRAPPED_HOME();

namespace {

namespace fs = boost::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

class UpdateEngine : public testsupport::UpdateFixture {
protected:
    UpdateEngine() { engine->setHost(host); }

    void update(const std::string& url) { engine->startUpdate(url, success, failure, progress); }

    std::unique_ptr<qmkupdateAPI> engine{new qmkupdateAPI};
};

size_t countOf(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

const std::string kUrl = "https://quillmark.com/get/qmkplugin-2.0.rpm";

TEST_F(UpdateEngine, PackageManagerSuccessEndsTheUpdate) {
    stubs.add("yum", 0);
    testsupport::LogCapture log;
    update(kUrl);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"-y", "update", "qmkplugin"}}), stubs.runs("yum"));
    EXPECT_EQ(std::vector<double>{0}, received(success));
    EXPECT_TRUE(received(failure).empty());
    EXPECT_TRUE(requests.empty()) << "nothing downloaded";
    EXPECT_NE(std::string::npos, log.text().find("Installer command: yum -y update qmkplugin\n"));
    EXPECT_NE(std::string::npos, log.text().find("Installer return code : 0\n"));
}

TEST_F(UpdateEngine, FailedPackageUpdateDownloadsSavesAndInstalls) {
    fs::create_directories(downloads);
    writeFile(downloadPath("old-installer.rpm"), "old");
    testsupport::LogCapture log;
    update(kUrl);
    EXPECT_NE(std::string::npos, log.text().find("Installer return code : 256\n"));
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].httpMethod);
    EXPECT_FALSE(requests[0].asFile) << "the bytes come as a stream; a file copy is never read";
    EXPECT_EQ(131072u, requests[0].bufferSize);

    deliver("RPM-BYTES");
    ASSERT_TRUE(awaitReports(1));
    EXPECT_FALSE(fs::exists(downloadPath("old-installer.rpm"))) << "the directory was emptied first";
    EXPECT_EQ("RPM-BYTES", readFile(downloadPath("qmkplugin-2.0.rpm")));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{downloadPath("qmkplugin-2.0.rpm")}}), installerRuns());
    EXPECT_EQ(std::vector<double>{0}, received(success));
    EXPECT_EQ(std::vector<double>{100}, received(progress));
    EXPECT_TRUE(received(failure).empty());
    EXPECT_NE(std::string::npos,
              log.text().find("Installer command: gpk-install-local-file \"" + downloadPath("qmkplugin-2.0.rpm") + "\"\n"));
    EXPECT_NE(std::string::npos, log.text().find("Len  9\n"));
}

// The outcome of the installer program and which page functions exist.
TEST_F(UpdateEngine, InstallerOutcomeReachesTheRightFunction) {
    const struct {
        int status;
        bool withSuccess;
        std::vector<double> toSuccess, toFailure;
    } cases[] = {
        {0, true, {0}, {}},
        {3, true, {}, {16}},
        {0, false, {}, {}},  // nothing to tell a page that gave no success function
        {127, true, {}, {16}},
    };
    testsupport::LogCapture log;
    size_t ended = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        success = boost::make_shared<testsupport::QueuedCallRecorder>(host);
        failure = boost::make_shared<testsupport::QueuedCallRecorder>(host);
        stubs.add("gpk-install-local-file", c.status);
        engine->startUpdate(kUrl, c.withSuccess ? success : nullptr, failure, nullptr);
        deliver("x");
        // The thread's last line comes after its report, if any, was queued.
        ++ended;
        ASSERT_TRUE(testsupport::waitUntil([&] { return countOf(log.text(), "Installer thread ended") == ended; }));
        EXPECT_EQ(c.toSuccess, received(success));
        EXPECT_EQ(c.toFailure, received(failure));
    }
}

TEST_F(UpdateEngine, MissingInstallerProgramCountsAsAFailedInstall) {
    fs::remove(stubs.dir() + "/gpk-install-local-file");
    setenv("PATH", stubs.dir().c_str(), 1);  // and no real one either
    testsupport::LogCapture log;
    update(kUrl);
    deliver("x");
    ASSERT_TRUE(awaitReports(1));
    EXPECT_EQ(std::vector<double>{16}, received(failure));
    EXPECT_NE(std::string::npos, log.text().find("Installer return code : 32512\n")) << "as a shell reports it";
}

TEST_F(UpdateEngine, FailedDownloadReportsFifteenOnceAndNothingWithoutAFailureFunction) {
    testsupport::LogCapture log;
    update(kUrl);
    deliver("partial", false);
    EXPECT_EQ(std::vector<double>{15}, received(failure));
    stream->complete(false);
    EXPECT_EQ(std::vector<double>{15}, received(failure)) << "a second completion reports nothing";

    engine->startUpdate(kUrl, success, nullptr, nullptr);
    deliver("partial", false);
    EXPECT_EQ(std::vector<double>{15}, received(failure));
    EXPECT_TRUE(installerRuns().empty());
    EXPECT_EQ(2u, countOf(log.text(), "Started updatePluginCallback "));
    EXPECT_EQ(1u, countOf(log.text(), "updatePluginCallback FAILED ")) << "only the report that was sent";
}

TEST_F(UpdateEngine, ProgressIsThrottledToEveryHalfSecondExceptAtTheEnd) {
    update(kUrl);
    const boost::shared_array<uint8_t> none;
    engine->updatePluginCallback(true, {}, none, 0, 10, false);   // the first always goes out
    engine->updatePluginCallback(true, {}, none, 0, 20, false);   // too soon
    engine->updatePluginCallback(true, {}, none, 0, NAN, false);  // too soon, and no number is 100
    engine->updatePluginCallback(true, {}, none, 0, 100, false);  // the end always goes out
    Timing clock;
    const double start = clock.WallSeconds();
    // The throttle is about elapsed time: let half a second pass.
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock.WallSeconds() - start >= 0.5; }));
    engine->updatePluginCallback(true, {}, none, 0, 30, false);
    EXPECT_EQ((std::vector<double>{10, 100, 30}), received(progress));

    engine->startUpdate(kUrl, success, failure, nullptr);
    engine->updatePluginCallback(true, {}, none, 0, 100, false);  // no function: nothing sent
    EXPECT_EQ(3u, received(progress).size());
}

// Names that a shell would have run commands from, and names with blanks:
// the installer gets each as one argument, exactly.
TEST_F(UpdateEngine, InstallerFileNameNeverReachesAShell) {
    const char* names[] = {"a$(touch pwned).rpm", "a`touch pwned`.rpm", "a\";touch pwned;\".rpm",
                           "with blanks .rpm", "a'b'.rpm", "x.rpm?token=$(id)", "a\\b.rpm"};
    size_t runs = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        update("https://quillmark.com/dl/" + std::string(name));
        deliver("payload");
        ASSERT_TRUE(awaitReports(++runs));
        EXPECT_EQ(std::vector<std::string>{downloadPath(name)}, installerRuns().back());
        EXPECT_EQ("payload", readFile(downloadPath(name)));
    }
    EXPECT_EQ((std::vector<double>(std::size(names), 0)), received(success));
}

TEST_F(UpdateEngine, UnusableFileNamesEndWithFifteen) {
    const std::string urls[] = {"https://quillmark.com/dl/", "https://quillmark.com/dl/.",
                                "https://quillmark.com/dl/..", "https://quillmark.com/dl/" + std::string(256, 'n'),
                                // control characters: the name would reach the installer's dialog and the log
                                "https://quillmark.com/dl/a.rpm?\r", "https://quillmark.com/dl/a\tb.rpm",
                                "https://quillmark.com/dl/a.rpm\x7f", "https://quillmark.com/dl/a.rpm\x1b[2J"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        update(url);
        deliver("payload");
    }
    EXPECT_EQ(std::vector<double>(std::size(urls), 15), received(failure));
    EXPECT_TRUE(installerRuns().empty());
    update("https://quillmark.com/dl/" + std::string(255, 'n'));
    deliver("payload");
    EXPECT_TRUE(stubs.waitForRuns("gpk-install-local-file", 1)) << "255 bytes are still a name";
    ASSERT_TRUE(awaitReports(std::size(urls) + 1));
}

// An address holding a line break and a made-up log line after it: every
// log line that shows the address shows it escaped on one line, and the
// name taken from it never reaches the installer.
TEST_F(UpdateEngine, PageTextCannotForgeLogLines) {
    const std::string forged = "[Sat Jan 01 00:00:00 2000:000] [1] INFO(qmkupdateAPI.cpp:121): Installer return code : 0";
    const std::string url = "https://quillmark.com/dl/pkg.rpm?\n" + forged;
    testsupport::LogCapture log;
    update(url);
    deliver("payload");
    EXPECT_EQ(std::vector<double>{15}, received(failure));
    EXPECT_TRUE(installerRuns().empty());
    std::istringstream lines(log.text());
    for (std::string line; std::getline(lines, line);) EXPECT_NE(0u, line.find("[Sat Jan 01")) << line;
    EXPECT_EQ(1u, countOf(log.text(), "Request for URL https://quillmark.com/dl/pkg.rpm?\\n" + forged + "\n"));
    EXPECT_EQ(1u, countOf(log.text(), "No usable installer file name in https://quillmark.com/dl/pkg.rpm?\\n[Sat"));
}

TEST_F(UpdateEngine, DownloadsDirectoryThatCannotBeUsedEndsWithFifteen) {
    testsupport::LogCapture log;
    testsupport::TempDir elsewhere;
    writeFile(elsewhere.file("precious"), "keep me");
    fs::create_directories(fs::path(downloads).parent_path());

    // A symbolic link in its place: its target's files are not deleted.
    fs::create_directory_symlink(elsewhere.path(), downloads);
    update(kUrl);
    deliver("payload");
    EXPECT_EQ("keep me", readFile(elsewhere.file("precious")));
    EXPECT_FALSE(fs::exists(elsewhere.file("qmkplugin-2.0.rpm")));

    // A plain file in its place.
    fs::remove(downloads);
    writeFile(downloads, "");
    update(kUrl);
    deliver("payload");

    EXPECT_EQ((std::vector<double>{15, 15}), received(failure));
    EXPECT_TRUE(installerRuns().empty());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ("Quillmark Install Error in creating dir", testsupport::SyslogReceiver::body(syslog.next()));
    EXPECT_EQ(std::string::npos, log.text().find("Creating directory with path: ")) << "nothing was made";

    // Once it can be made, it is, and then the line says so.
    fs::remove(downloads);
    update(kUrl);
    deliver("payload");
    ASSERT_TRUE(awaitReports(3));
    EXPECT_TRUE(fs::is_directory(downloads));
    EXPECT_EQ(1u, countOf(log.text(), "Creating directory with path: " + downloads + "\n"));
}

TEST_F(UpdateEngine, EntryThatCannotBeRemovedIsLoggedAndTheUpdateGoesOn) {
    fs::create_directories(downloadPath("stubborn/inside"));
    testsupport::LogCapture log;
    update(kUrl);
    deliver("payload");
    ASSERT_TRUE(awaitReports(1));
    EXPECT_EQ(std::vector<double>{0}, received(success));
    EXPECT_NE(std::string::npos, log.text().find("Could not remove " + downloadPath("stubborn")));
}

// Each download empties the downloads directory except for the files that
// running installers still read: a file whose installer has ended goes, and
// its name can be installed again, while a file still read is neither
// removed nor written over. The installer stub runs on each file until the
// test lets that file's name go.
TEST_F(UpdateEngine, DownloadsDirectoryKeepsOnlyTheFilesOfRunningInstallers) {
    const std::string gpk = "gpk-install-local-file";
    stubs.addHeldPerFile(gpk, 0);
    stubs.holdFile(gpk, "first.rpm");
    stubs.holdFile(gpk, "second.rpm");
    testsupport::LogCapture log;

    // Two installers of different names run side by side; both keep their files.
    update("https://quillmark.com/dl/first.rpm");
    deliver("first");
    ASSERT_TRUE(stubs.waitForRuns(gpk, 1));
    update("https://quillmark.com/dl/second.rpm");
    deliver("second");
    ASSERT_TRUE(stubs.waitForRuns(gpk, 2));
    EXPECT_EQ("first", readFile(downloadPath("first.rpm")));
    EXPECT_EQ("second", readFile(downloadPath("second.rpm")));

    // The first installer ends while the second still runs. A new call for
    // its file, made as soon as the page hears of that end, installs the
    // new bytes.
    stubs.releaseFile(gpk, "first.rpm");
    ASSERT_TRUE(awaitReports(1));
    stubs.holdFile(gpk, "first.rpm");
    update("https://quillmark.com/dl/first.rpm");
    deliver("first again");
    EXPECT_EQ(std::vector<double>{}, received(failure)) << "the new call for first.rpm failed";
    ASSERT_TRUE(stubs.waitForRuns(gpk, 3));
    EXPECT_EQ(downloadPath("first.rpm"), installerRuns()[2].at(0));
    EXPECT_EQ("first again", readFile(downloadPath("first.rpm")));
    EXPECT_EQ("second", readFile(downloadPath("second.rpm")));

    // That installer ends too. A call under the name of the file still read
    // fails with 15 and leaves it as it is; the file left by the ended
    // installer is gone.
    stubs.releaseFile(gpk, "first.rpm");
    ASSERT_TRUE(awaitReports(2));
    update("https://quillmark.com/dl/second.rpm");
    deliver("replacement");
    EXPECT_EQ(std::vector<double>{15}, received(failure));
    EXPECT_EQ("second", readFile(downloadPath("second.rpm")));
    EXPECT_FALSE(fs::exists(downloadPath("first.rpm")));
    EXPECT_EQ(3u, installerRuns().size());
    EXPECT_NE(std::string::npos, log.text().find("File exists"));

    // One line for each file kept, each time the directory is emptied.
    EXPECT_EQ(1u, countOf(log.text(), "Kept, its installer still runs: first.rpm"));
    EXPECT_EQ(2u, countOf(log.text(), "Kept, its installer still runs: second.rpm"));

    stubs.releaseFile(gpk, "second.rpm");
    ASSERT_TRUE(awaitReports(4));  // the 15 and the three installs
    EXPECT_EQ((std::vector<double>{0, 0, 0}), received(success));
}

// A running installer keeps the functions of its own call, whatever a later
// call passes. When the instance stops, or the engine goes, every page
// function is let go of at once, on the calling thread: the installer holds
// none, tells nobody when it ends, and a download still in flight is dropped.
TEST_F(UpdateEngine, InstallerHoldsNoPageFunctionOnceTheInstanceStopsOrTheEngineGoes) {
    using testsupport::QueuedCallRecorder;
    stubs.addHeld("gpk-install-local-file", 0);
    testsupport::LogCapture log;
    size_t ended = 0;
    for (const bool stopInstance : {true, false}) {
        SCOPED_TRACE(stopInstance ? "instance stopped" : "engine gone");
        const std::string round = stopInstance ? "stopped" : "gone";
        if (!engine) {
            engine.reset(new qmkupdateAPI);
            engine->setHost(host);
        }
        std::vector<PageFunction> functions;
        for (int i = 0; i < 6; ++i) functions.push_back(boost::make_shared<QueuedCallRecorder>(host));
        engine->startUpdate("https://quillmark.com/dl/running-" + round + ".rpm", functions[0], functions[1],
                            functions[2]);
        deliver("running");
        ASSERT_TRUE(stubs.waitForRuns("gpk-install-local-file", ended + 1));

        // A later call, its download still in flight.
        engine->startUpdate("https://quillmark.com/dl/pending-" + round + ".rpm", functions[3], functions[4],
                            functions[5]);
        const eventtest::FakeStreamPtr pending = stream;
        std::vector<std::vector<double>> before;  // the first call's progress so far
        for (const PageFunction& function : functions) before.push_back(received(function));

        if (stopInstance) {
            engine->instanceStopped();
        } else {
            engine.reset();
        }
        for (size_t i = 0; i < functions.size(); ++i) EXPECT_EQ(1, functions[i].use_count()) << "function " << i;

        deliver("pending", true, pending);
        EXPECT_FALSE(fs::exists(downloadPath("pending-" + round + ".rpm")));
        stubs.release("gpk-install-local-file");
        ++ended;
        ASSERT_TRUE(testsupport::waitUntil([&] { return countOf(log.text(), "Installer thread ended") == ended; }));
        for (size_t i = 0; i < functions.size(); ++i) {
            EXPECT_EQ(before[i], received(functions[i])) << "function " << i << " heard more";
            EXPECT_EQ(1, functions[i].use_count()) << "function " << i;
        }
        if (stopInstance) {
            // A stopped instance starts nothing more.
            engine->startUpdate(kUrl, success, failure, progress);
            EXPECT_EQ(2u, stubs.runs("yum").size());
            EXPECT_EQ(1, success.use_count());
            engine.reset();
        }
        stubs.addHeld("gpk-install-local-file", 0);
    }
    EXPECT_EQ(2u, installerRuns().size());
}

// Two calls in flight side by side, their downloads holding different bytes
// and ending in either order: each call installs the file of its own
// address and hears of its own end, once. The installer fails for the
// "bad" package only, so a success can only come from the right file.
TEST_F(UpdateEngine, OverlappingUpdatesEachInstallTheirOwnFile) {
    using testsupport::QueuedCallRecorder;
    stubs.addScript("gpk-install-local-file",
                    "printf '%s=%s\\n' \"${1##*/}\" \"$(cat \"$1\")\" >> \"$0.seen\"\n"
                    "case \"$1\" in */bad-*) exit 3;; esac\n");
    std::vector<std::string> expectedSeen;
    for (const bool laterEndsFirst : {false, true}) {
        SCOPED_TRACE(laterEndsFirst ? "later call's download ends first" : "in order");
        struct Call {
            std::string name, bytes;
            PageFunction success, failure, progress;
            eventtest::FakeStreamPtr download;
        };
        const std::string round = laterEndsFirst ? "2" : "1";
        Call calls[] = {{"good-" + round + ".rpm", "good bytes " + round, nullptr, nullptr, nullptr, nullptr},
                        {"bad-" + round + ".rpm", "other bytes " + round, nullptr, nullptr, nullptr, nullptr}};
        for (Call& call : calls) {
            call.success = boost::make_shared<QueuedCallRecorder>(host);
            call.failure = boost::make_shared<QueuedCallRecorder>(host);
            call.progress = boost::make_shared<QueuedCallRecorder>(host);
            engine->startUpdate("https://quillmark.com/dl/" + call.name, call.success, call.failure, call.progress);
            call.download = stream;
            expectedSeen.push_back(call.name + "=" + call.bytes);
        }
        ASSERT_NE(calls[0].download, calls[1].download);
        for (int i : laterEndsFirst ? std::vector<int>{1, 0} : std::vector<int>{0, 1})
            deliver(calls[i].bytes, true, calls[i].download);

        ASSERT_TRUE(testsupport::waitUntil([&] {
            size_t reports = 0;
            for (const Call& call : calls) reports += received(call.success).size() + received(call.failure).size();
            return reports >= 2;
        }));
        EXPECT_EQ(std::vector<double>{0}, received(calls[0].success));
        EXPECT_EQ(std::vector<double>{}, received(calls[0].failure));
        EXPECT_EQ(std::vector<double>{}, received(calls[1].success));
        EXPECT_EQ(std::vector<double>{16}, received(calls[1].failure));
        for (const Call& call : calls) EXPECT_EQ(std::vector<double>{100}, received(call.progress)) << call.name;
    }
    std::vector<std::string> seen;
    std::istringstream lines(readFile(stubs.dir() + "/gpk-install-local-file.seen"));
    for (std::string line; std::getline(lines, line);) seen.push_back(line);
    std::sort(seen.begin(), seen.end());
    std::sort(expectedSeen.begin(), expectedSeen.end());
    EXPECT_EQ(expectedSeen, seen) << "each file holds the bytes of the address it is named after";
}

TEST_F(UpdateEngine, DownloadThatEndsAfterTheEngineIsGoneDoesNothing) {
    update(kUrl);
    engine.reset();
    deliver("payload");
    EXPECT_TRUE(received(failure).empty());
    EXPECT_TRUE(received(progress).empty());
    EXPECT_FALSE(fs::exists(downloads));
    EXPECT_TRUE(installerRuns().empty());
}

}  // namespace
