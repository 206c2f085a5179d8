// `cmake --install` of the tree the suite built, as the README gives it.
// Without --prefix the library goes to the plug-in folder of the home of
// whoever installs, whatever home configured the tree; with --prefix DIR
// it goes to DIR/plugins. Each install is staged under DESTDIR, so every
// file it writes, wherever it would go, is seen and nothing outside the
// test's directory is touched.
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
        const std::string stage = work.file("stage");
        fs::remove_all(stage);
        const std::string command = "env " + c.environment + " DESTDIR='" + stage + "' '" CMAKE_COMMAND_PATH
                                    "' --install '" BUILD_TREE "' --strip " + c.options + " >'" +
                                    work.file("output") + "' 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(c.status, WEXITSTATUS(status) == 0 ? 0 : 1) << c.what << ": " << readFile(work.file("output"));
        EXPECT_EQ(c.installed, filesUnder(stage)) << c.what << ": " << readFile(work.file("output"));
    }
}

}  // namespace
