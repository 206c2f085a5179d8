// `cmake --install` of the tree the suite built, as the README gives it.
// Without --prefix the library goes to the plug-in folder of the home of
// whoever installs, whatever home configured the tree; with --prefix DIR
// it goes to DIR/plugins. Each install is staged under DESTDIR, so every
// file it writes, wherever it would go, is seen and nothing outside the
// test's directory is touched.
//
// A tree configured before the prefix kept its "~" holds the configuring
// home's own ".mozilla" in its cache; reconfigured, it installs like a new
// tree, while a prefix the user chose stays.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>

#include <boost/filesystem.hpp>

#include "support/temp_dir.h"

namespace {

namespace fs = boost::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

// Every regular file under dir, as absolute paths of the installed system.
std::set<std::string> filesUnder(const std::string& dir) {
    std::set<std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (fs::is_regular_file(entry.status())) files.insert(entry.path().string().substr(dir.size()));
    }
    return files;
}

struct Outcome {
    int status;  // 0, or 1 for any failure
    std::set<std::string> files;
    std::string output;
};

// Installs `tree` staged under the work directory, with env(1) arguments
// `environment` and `cmake --install` options `options`.
Outcome install(const TempDir& work, const std::string& tree, const std::string& environment,
                const std::string& options) {
    const std::string stage = work.file("stage");
    fs::remove_all(stage);
    const std::string command = "env " + environment + " DESTDIR='" + stage + "' '" CMAKE_COMMAND_PATH
                                "' --install '" + tree + "' --strip " + options + " >'" + work.file("output") +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1, filesUnder(stage), readFile(work.file("output"))};
}

TEST(InstallLocation, TheLibraryGoesToTheInstallingHomeOrTheGivenPrefix) {
    TempDir work;
    const std::string installingHome = work.file("installing-home");
    fs::create_directory(installingHome);
    const std::string library = "/plugins/npqmkinstallplugin.so";
    const struct {
        const char* what;
        std::string environment;  // for env(1)
        std::string options;
        int status;
        std::set<std::string> installed;
    } cases[] = {
        {"no prefix", "HOME=" + installingHome, "", 0, {installingHome + "/.mozilla" + library}},
        {"a prefix", "HOME=" + installingHome, "--prefix /usr/lib/mozilla", 0, {"/usr/lib/mozilla" + library}},
        {"no prefix and no home", "-u HOME", "", 1, {}},
    };
    for (const auto& c : cases) {
        const Outcome installed = install(work, BUILD_TREE, c.environment, c.options);
        EXPECT_EQ(c.status, installed.status) << c.what << ": " << installed.output;
        EXPECT_EQ(c.installed, installed.files) << c.what << ": " << installed.output;
    }
}

TEST(InstallLocation, ATreeReconfiguredFromTheOldDefaultPrefixInstallsIntoTheInstallingHome) {
    TempDir work;
    const std::string configuringHome = work.file("configuring-home");
    const std::string installingHome = work.file("installing-home");
    fs::create_directory(configuringHome);
    fs::create_directory(installingHome);
    const std::string library = "/plugins/npqmkinstallplugin.so";
    // How a tree configured before the change stored its default: an
    // absolute PATH under this help text.
    const std::string oldHelp = "//Install prefix: the library goes to <prefix>/plugins\n";
    const std::string oldDefault = oldHelp + "CMAKE_INSTALL_PREFIX:PATH=" + configuringHome + "/.mozilla\n";
    const struct {
        const char* what;
        std::string cache;    // the tree's cache before it is reconfigured
        std::string options;  // of the reconfiguring
        std::string installed;
    } cases[] = {
        {"the old default", oldDefault, "", installingHome + "/.mozilla" + library},
        {"the same prefix, chosen by the user", "", "-DCMAKE_INSTALL_PREFIX=" + configuringHome + "/.mozilla",
         configuringHome + "/.mozilla" + library},
        {"the old default, changed by the user since", oldHelp + "CMAKE_INSTALL_PREFIX:PATH=/opt/qmk\n", "",
         "/opt/qmk" + library},
    };
    for (const auto& c : cases) {
        const std::string tree = work.file("tree");
        fs::remove_all(tree);
        fs::create_directory(tree);
        if (!c.cache.empty()) testsupport::writeFile(tree + "/CMakeCache.txt", c.cache);
        const std::string configure = "env HOME='" + configuringHome + "' '" CMAKE_COMMAND_PATH "' -S '" SOURCE_TREE
                                      "' -B '" + tree + "' -G Ninja -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=OFF " +
                                      c.options + " >'" + work.file("configured") + "' 2>&1";
        ASSERT_EQ(0, std::system(configure.c_str())) << c.what << ": " << readFile(work.file("configured"));
        // The library this tree would build is the suite's own.
        fs::copy_file(PLUGIN_LIBRARY, tree + "/" + fs::path(PLUGIN_LIBRARY).filename().string());

        const Outcome installed = install(work, tree, "HOME=" + installingHome, "");
        EXPECT_EQ(0, installed.status) << c.what << ": " << installed.output;
        EXPECT_EQ(std::set<std::string>{c.installed}, installed.files) << c.what << ": " << installed.output;
    }
}

}  // namespace
