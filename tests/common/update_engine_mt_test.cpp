#include "common/qmkupdateAPI.h"

#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "talk/base/timing.h"
#include "tests/talk/base/log_capture.h"
#include "update_fixture.h"

#include <boost/filesystem.hpp>
#include <cmath>
#include <memory>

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
    EXPECT_TRUE(requests[0].asFile);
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
    for (const std::string& url : {std::string("https://quillmark.com/dl/"), std::string("https://quillmark.com/dl/."),
                                   std::string("https://quillmark.com/dl/.."),
                                   "https://quillmark.com/dl/" + std::string(256, 'n')}) {
        SCOPED_TRACE(url);
        update(url);
        deliver("payload");
    }
    EXPECT_EQ(std::vector<double>(4, 15), received(failure));
    EXPECT_TRUE(installerRuns().empty());
    update("https://quillmark.com/dl/" + std::string(255, 'n'));
    deliver("payload");
    EXPECT_TRUE(stubs.waitForRuns("gpk-install-local-file", 1)) << "255 bytes are still a name";
    ASSERT_TRUE(awaitReports(1));
}

TEST_F(UpdateEngine, DownloadsDirectoryThatCannotBeUsedEndsWithFifteen) {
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

TEST_F(UpdateEngine, DirectoryIsNotEmptiedUnderARunningInstaller) {
    stubs.addHeld("gpk-install-local-file", 0);
    update("https://quillmark.com/dl/first.rpm");
    deliver("first");
    ASSERT_TRUE(stubs.waitForRuns("gpk-install-local-file", 1));

    // A second download while the first installer runs: the first file stays.
    update("https://quillmark.com/dl/second.rpm");
    deliver("second");
    ASSERT_TRUE(stubs.waitForRuns("gpk-install-local-file", 2));
    EXPECT_EQ("first", readFile(downloadPath("first.rpm")));
    EXPECT_EQ("second", readFile(downloadPath("second.rpm")));

    // A download under the name of a file still there is not written over.
    update("https://quillmark.com/dl/first.rpm");
    deliver("replacement");
    EXPECT_EQ(std::vector<double>{15}, received(failure));
    EXPECT_EQ("first", readFile(downloadPath("first.rpm")));

    stubs.release("gpk-install-local-file");
    ASSERT_TRUE(awaitReports(3));  // the 15 above and the two installs
    EXPECT_EQ((std::vector<double>{0, 0}), received(success));
}

TEST_F(UpdateEngine, InstallerKeepsTheFunctionsItStartedWithAndOutlivesTheEngine) {
    stubs.addHeld("gpk-install-local-file", 0);
    update(kUrl);
    deliver("payload");
    ASSERT_TRUE(stubs.waitForRuns("gpk-install-local-file", 1));

    // A new call replaces the engine's functions; then the engine goes.
    auto later = boost::make_shared<testsupport::QueuedCallRecorder>(host);
    stubs.add("yum", 0);
    engine->startUpdate(kUrl, later, later, later);
    EXPECT_EQ(std::vector<double>{0}, received(later));
    engine.reset();

    stubs.release("gpk-install-local-file");
    ASSERT_TRUE(awaitReports(1));
    EXPECT_EQ(std::vector<double>{0}, received(success));
    EXPECT_EQ(std::vector<double>{0}, received(later));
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
