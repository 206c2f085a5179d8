// The product plug-in in the project's own host: what a real engine cannot
// show. Its window embeds by XEmbed into a GtkSocket, a page of another site
// is refused at window time, and the whole "updatePlugin" road runs with the
// installer delivered in chosen pieces: success, a cut download (15) and a
// failing installer (16); and the library is unloaded while the installer
// still runs. Each test runs in a private home with stub "yum" and
// "gpk-install-local-file".
//
// These tests exist once the build makes the plug-in library (the
// npqmkinstallplugin target); before that this file holds none.
#include "support/random_bytes.h"
#include "PluginAuto/X11/host/np_runtime.h"
#include "PluginAuto/X11/host/test_host.h"
#include "support/private_home.h"
#include "support/temp_dir.h"

#include "support/wait_for.h"

#include <boost/filesystem.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef NPQMKINSTALLPLUGIN_SO


using namespace nphost;

namespace {

const char* const kMime = "application/x-qmkinstallplugin,version=2.2.42.5";
const char* const kInstallerUrl = "http://quillmark.com/downloads/qmkplugin-2.2.42.6.rpm";

std::string installerBytes() { return testsupport::randomBytes(300000, 3); }

std::string savedInstaller(const testsupport::PrivateHome& home) {
    return home.home() + "/./.config/Quillmark/qmkinstallplugin/downloads/qmkplugin-2.2.42.6.rpm";
}

size_t threadsOfThisProcess() {
    size_t count = 0;
    for (boost::filesystem::directory_iterator it("/proc/self/task"), end; it != end; ++it) ++count;
    return count;
}

}  // namespace

TEST(InstallerHost, AnswersTheBrowserAndEmbedsItsWindow) {
    if (testsupport::runBodyInPrivateHome()) return;
    {
        TestHost host(NPQMKINSTALLPLUGIN_SO);
        EXPECT_EQ("application/x-qmkinstallplugin,version=2.2.42.5::Quillmark Installation Plugin;",
                  host.mimeDescription());
        EXPECT_EQ("2.2.42.5", host.pluginVersion());
        const char* name = nullptr;
        ASSERT_EQ(rawnp::NO_ERROR, host.exportedGetValue(rawnp::NPPVpluginNameString, &name));
        EXPECT_STREQ("qmkinstallplugin", name);

        rawnp::NPError err = -1;
        HostInstance& inst = host.newInstance(kMime, {}, &err);
        ASSERT_EQ(rawnp::NO_ERROR, err);
        rawnp::NPBool xembed = 0;
        EXPECT_EQ(rawnp::NO_ERROR, host.getValue(inst, rawnp::NPPVpluginNeedsXEmbed, &xembed));
        EXPECT_TRUE(xembed);
        ASSERT_EQ(rawnp::NO_ERROR, host.setWindow(inst, 300, 200));
        EXPECT_TRUE(host.runUntil([&] { return inst.plugAdded; }));
        {
            const Value plugin = host.scriptable(inst);
            ASSERT_TRUE(plugin.isObject());
            EXPECT_EQ("2.2.42.5", host.call(plugin, "getVersion").value.text());
            EXPECT_EQ("AutoUpate, Installation operation failed",
                      host.call(plugin, "getErrorString", {Value::integer(16)}).value.text());
            EXPECT_EQ("echoed", host.call(plugin, "echo", {Value::string("echoed")}).value.text());
        }
        EXPECT_EQ(rawnp::NO_ERROR, host.destroy(inst));
        EXPECT_TRUE(host.offThreadCalls().empty()) << host.offThreadCalls().front();
    }
    EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST(InstallerHost, PageOfAnotherSiteIsRefusedAtWindowTime) {
    if (testsupport::runBodyInPrivateHome()) return;
    HostOptions options;
    options.pageUrl = "http://evil.test/";
    TestHost host(NPQMKINSTALLPLUGIN_SO, options);
    HostInstance& inst = host.newInstance(kMime, {});
    EXPECT_EQ(rawnp::GENERIC_ERROR, host.setWindow(inst, 100, 100));
    EXPECT_EQ(rawnp::NO_ERROR, host.destroy(inst));
}

// The person leaves the page while the interactive installer still runs:
// the browser destroys the instance, shuts the library down and unloads it
// at once. When the installer ends, its thread must not return into
// unloaded code, call the browser or touch the page; and the page's three
// functions hold no reference of the plug-in's any more.
TEST(InstallerHost, InstallerOutlivesTheInstanceAndTheLibrary) {
    if (testsupport::runBodyInPrivateHome([](testsupport::PrivateHome& home) {
            home.addStub("yum", 1);
            // Records its call, runs until the test opens its gate, and
            // leaves a mark as its last act.
            const std::string stub = home.stubDir() + "/gpk-install-local-file";
            testsupport::writeFile(stub, "#!/bin/sh\necho \"$*\" >> \"$0.calls\"\nflock \"$0.gate\" true\n"
                                         "echo ended > \"$0.ended\"\n");
            chmod(stub.c_str(), 0755);
        }))
        return;
    const auto home = testsupport::PrivateHome::current();
    const std::string stub = home->stubDir() + "/gpk-install-local-file";
    const int gate = open((stub + ".gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_TRUE(gate >= 0 && flock(gate, LOCK_EX) == 0);

    Value functions[3];
    {
        TestHost host(NPQMKINSTALLPLUGIN_SO);
        StreamPlan plan;
        plan.body = "installer";
        host.serve(kInstallerUrl, plan);
        HostInstance& inst = host.newInstance(kMime, {});
        ASSERT_EQ(rawnp::NO_ERROR, host.setWindow(inst, 10, 10));
        const char* names[] = {"success", "failure", "progress"};
        for (int i = 0; i < 3; ++i) functions[i] = inst.page->addFunction(names[i]).self();
        {
            const Value plugin = host.scriptable(inst);
            const StepResult r = host.call(plugin, "updatePlugin",
                                           {Value::string(kInstallerUrl), functions[0], functions[1], functions[2]});
            ASSERT_TRUE(r.ok) << r.exception;
        }
        // The download runs on the host's loop; the installer's start is no
        // event of that loop.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            host.runPending();
            return !home->stubCalls("gpk-install-local-file").empty();
        }));
        // Leaving the scope: NPP_Destroy, NP_Shutdown, dlclose.
    }

    // The installer thread is one of these; nothing else starts or ends now.
    const size_t threadsWithInstaller = threadsOfThisProcess();
    close(gate);  // the installer ends now
    ASSERT_TRUE(testsupport::waitUntil([&] { return boost::filesystem::exists(stub + ".ended"); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return threadsOfThisProcess() < threadsWithInstaller; }))
        << "the installer thread did not end";
    // Still here: the thread returned into code that was still there.
    for (const Value& function : functions) EXPECT_EQ(1u, function.asObject()->referenceCount) << "only ours";
    EXPECT_TRUE(problems().empty()) << problems().front();
}

struct RoadCase {
    const char* name;
    int installerStatus;
    long cutAfter;
    int expectedCode;      // what the success (0) or failure (15, 16) function gets
    bool installerRuns;
};

class InstallerRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(InstallerRoad, UpdatePluginRunsToItsEnd) {
    const RoadCase c = GetParam();
    if (testsupport::runBodyInPrivateHome([&](testsupport::PrivateHome& home) {
            home.addStub("yum", 1);
            home.addStub("gpk-install-local-file", c.installerStatus);
        }))
        return;
    const auto home = testsupport::PrivateHome::current();
    const std::string installer = installerBytes();
    TestHost host(NPQMKINSTALLPLUGIN_SO);
    StreamPlan plan;
    plan.body = installer;
    plan.chunks = {1000, 7, 65536};
    plan.cutAfter = c.cutAfter;
    host.serve(kInstallerUrl, plan);
    HostInstance& inst = host.newInstance(kMime, {});
    ASSERT_EQ(rawnp::NO_ERROR, host.setWindow(inst, 10, 10));
    PageFunction& success = inst.page->addFunction("success");
    PageFunction& failure = inst.page->addFunction("failure");
    PageFunction& progress = inst.page->addFunction("progress");
    {
        const Value plugin = host.scriptable(inst);
        const StepResult r = host.call(plugin, "updatePlugin",
                                       {Value::string(kInstallerUrl), success.self(), failure.self(), progress.self()});
        ASSERT_TRUE(r.ok) << r.exception;
    }
    ASSERT_TRUE(host.runUntil([&] { return !success.calls().empty() || !failure.calls().empty(); },
                              std::chrono::seconds(60)));
    const auto& reported = c.expectedCode == 0 ? success.calls() : failure.calls();
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ(c.expectedCode, static_cast<int>(reported[0].at(0).asDouble()));
    EXPECT_EQ(std::vector<std::string>{"-y update qmkplugin"}, home->stubCalls("yum"));
    if (c.installerRuns) {
        EXPECT_EQ(std::vector<std::string>{savedInstaller(*home)}, home->stubCalls("gpk-install-local-file"));
        EXPECT_TRUE(testsupport::readFile(savedInstaller(*home)) == installer) << "saved installer differs";
        ASSERT_FALSE(progress.calls().empty());
        EXPECT_EQ(100.0, progress.calls().back().at(0).asDouble());
    } else {
        EXPECT_TRUE(home->stubCalls("gpk-install-local-file").empty());
    }
    host.destroy(inst);
    EXPECT_TRUE(host.offThreadCalls().empty()) << host.offThreadCalls().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerRoad,
                         ::testing::Values(RoadCase{"installed", 0, -1, 0, true},
                                           RoadCase{"download_cut", 0, 100000, 15, false},
                                           RoadCase{"installer_fails", 1, -1, 16, true}),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

#endif  // NPQMKINSTALLPLUGIN_SO
