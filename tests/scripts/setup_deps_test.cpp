// scripts/setup-deps.sh as a user who is not root sees it. The package
// database, id, sudo and apt-get are stubs first (and alone) on PATH; the
// stub database lacks two packages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class SetupDeps : public testing::Test {
protected:
    void SetUp() override {
        // dpkg-query -W -f=${Status} <package>
        stub("dpkg-query", "case \"$3\" in xauth|locales) exit 1;; esac\nprintf 'install ok installed'\n");
        stub("id", "echo 1000\n");
        stub("apt-get", "echo \"apt-get $*\" >> '" + bin.file("ran") + "'\n");
        ASSERT_EQ(0, symlink("/bin/grep", bin.file("grep").c_str()));
    }

    void stub(const std::string& name, const std::string& body) {
        writeFile(bin.file(name), "#!/bin/sh\n" + body);
        ASSERT_EQ(0, chmod(bin.file(name).c_str(), 0755));
    }

    // Runs the script with only the stubs on PATH; answers its exit status
    // and keeps what it wrote to standard error.
    int run() {
        const std::string command = "env -i PATH='" + bin.path() + "' /bin/bash " SETUP_DEPS_SCRIPT " 2>'" +
                                    bin.file("stderr") + "' >/dev/null";
        const int status = std::system(command.c_str());
        errors = readFile(bin.file("stderr"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir bin;
    std::string errors;
};

TEST_F(SetupDeps, WithoutSudoSaysWhatToRunAsRootAndFails) {
    EXPECT_NE(0, run());
    EXPECT_NE(std::string::npos,
              errors.find("\n  apt-get update && apt-get install -y --no-install-recommends xauth locales\n"))
        << errors;
    EXPECT_EQ("", readFile(bin.file("ran")));
}

TEST_F(SetupDeps, WithSudoInstallsTheMissingPackagesThroughIt) {
    stub("sudo", "echo \"sudo $*\" >> '" + bin.file("ran") + "'\n");
    EXPECT_EQ(0, run()) << errors;
    EXPECT_EQ("sudo apt-get update -qq\nsudo apt-get install -y -qq --no-install-recommends xauth locales\n",
              readFile(bin.file("ran")));
}

}  // namespace
