#include "common/MasterPluginVersion.h"

#include "support/left_open_descriptors.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"
#include "tests/talk/base/log_capture.h"

#include <gtest/gtest.h>

namespace {

// The system plug-in directory is fixed; an "ls" stub lists a directory of
// the test's own in its place (and records what it was asked to list).
class MasterPluginVersion : public ::testing::Test {
protected:
    void SetUp() override {
        stubs.addScript("ls", "echo \"$@\" > \"$0.asked\"\nexec /bin/ls '" + plugins.path() + "'\n");
    }
    void addFile(const std::string& name) { testsupport::writeFile(plugins.file(name), ""); }

    testsupport::TempDir plugins;
    testsupport::StubPrograms stubs;
};

TEST_F(MasterPluginVersion, VersionComesFromTheFirstMatchingNameInListingOrder) {
    addFile("readme.txt");
    addFile("libQMKPlugin_1.2.3.4.so");
    addFile("libqmkplugin_9.9.9.9.so");
    testsupport::LogCapture log;
    EXPECT_EQ("1.2.3.4\n", qmkhelpers::getMasterPluginVersion());
    EXPECT_EQ("/usr/lib64/mozilla/plugins\n", testsupport::readFile(stubs.dir() + "/ls.asked"));
    EXPECT_NE(std::string::npos, log.text().find(
        "Command is ls \"/usr/lib64/mozilla/plugins\"| grep -i qmkplugin | cut -d '_' -f2 | cut -d '.' -f1-4\n"));
    EXPECT_NE(std::string::npos, log.text().find("Master plugin version is 1.2.3.4\n\n"));
}

TEST_F(MasterPluginVersion, LongVersionIsCutTo49Characters) {
    const std::string longField(60, '7');
    addFile("qmkplugin_" + longField);
    EXPECT_EQ(longField.substr(0, 49), qmkhelpers::getMasterPluginVersion());
}

TEST_F(MasterPluginVersion, NoMatchingFileGivesEmptyTextAndNoVersionLine) {
    addFile("otherplugin_1.0.so");
    testsupport::LogCapture log;
    EXPECT_EQ("", qmkhelpers::getMasterPluginVersion());
    EXPECT_EQ(std::string::npos, log.text().find("Master plugin version is"));
}

// The shell and its pipeline get the standard descriptors only, as every
// program the plug-in starts: what the browser left open without
// close-on-exec stays behind. The listing still reaches the plug-in.
TEST_F(MasterPluginVersion, PipelineGetsOnlyTheStandardDescriptors) {
    stubs.addScript("ls", std::string(testsupport::kRecordOpenDescriptors) + "exec /bin/ls '" + plugins.path() + "'\n");
    addFile("qmkplugin_5.6.7.8.so");
    testsupport::LeftOpenDescriptors leftOpen;

    EXPECT_EQ("5.6.7.8\n", qmkhelpers::getMasterPluginVersion());
    leftOpen.expectOnlyStandardIn(testsupport::DescriptorsOpenIn(stubs, "ls"));
}

}  // namespace
