// The product plug-in's window in the project's own host, by XEmbed: into a
// socket of the host's, then moved to a socket in another process, then
// taken away, which leaves that socket empty; and a browser without XEmbed,
// where the plug-in stays scriptable without a window. Each test runs in a
// private home.
#include "PluginAuto/X11/host/np_runtime.h"
#include "PluginAuto/X11/host/test_host.h"
#include "support/child_process.h"
#include "support/private_home.h"

#include <gtest/gtest.h>

#ifdef NPQMKINSTALLPLUGIN_SO

using namespace nphost;

namespace {

const char* const kMime = "application/x-qmkinstallplugin,version=2.2.42.5";

TEST(ProductWindowHost, ThePlugMovesFromSocketToSocketAcrossProcesses) {
    if (testsupport::runBodyInPrivateHome()) return;
    TestHost host(NPQMKINSTALLPLUGIN_SO);
    HostInstance& inst = host.newInstance(kMime, {});
    ASSERT_EQ(rawnp::NO_ERROR, host.setWindow(inst, 300, 200));
    ASSERT_TRUE(host.runUntil([&] { return inst.plugAdded; }));
    ASSERT_EQ(rawnp::NO_ERROR, host.setWindow(inst, 320, 200));  // the same socket, resized

    testsupport::ChildProcess socketProcess({XEMBED_SOCKET});
    std::string line;
    ASSERT_TRUE(socketProcess.readLine(line, std::chrono::seconds(10))) << socketProcess.err();
    ASSERT_EQ(0u, line.find("socket "));
    ASSERT_EQ(rawnp::NO_ERROR, host.setForeignWindow(inst, std::stoul(line.substr(7)), 200, 100));
    bool added = false;
    std::string heard;
    host.runUntil([&] {
        added = added || (socketProcess.readLine(heard, std::chrono::milliseconds(20)) && heard == "plug-added");
        return added;
    });
    EXPECT_TRUE(added) << heard;

    // Taking the window away takes the plug out of the other process's
    // socket too.
    EXPECT_EQ(rawnp::NO_ERROR, host.clearWindow(inst));
    bool removed = false;
    host.runUntil([&] {
        removed = removed || (socketProcess.readLine(heard, std::chrono::milliseconds(20)) && heard == "plug-removed");
        return removed;
    });
    EXPECT_TRUE(removed) << heard;
    {
        const Value plugin = host.scriptable(inst);
        EXPECT_EQ("2.2.42.5", host.call(plugin, "getVersion").value.text());
    }
    EXPECT_EQ(rawnp::NO_ERROR, host.destroy(inst));
    EXPECT_TRUE(host.problems().empty()) << host.problems().front();
}

TEST(ProductWindowHost, WithoutXEmbedNoWindowIsMadeAndThePageStillScriptsIt) {
    if (testsupport::runBodyInPrivateHome()) return;
    HostOptions options;
    options.xembed = false;
    TestHost host(NPQMKINSTALLPLUGIN_SO, options);
    HostInstance& inst = host.newInstance(kMime, {});
    EXPECT_EQ(rawnp::GENERIC_ERROR, host.setWindow(inst, 100, 100));
    host.runPending();
    EXPECT_FALSE(inst.plugAdded);
    {
        const Value plugin = host.scriptable(inst);
        EXPECT_EQ("echoed", host.call(plugin, "echo", {Value::string("echoed")}).value.text());
    }
    EXPECT_EQ(rawnp::NO_ERROR, host.destroy(inst));
}

}  // namespace

#endif  // NPQMKINSTALLPLUGIN_SO
