// External programs run by the plug-in (the package manager and the package
// installer) start with the caller's standard descriptors only: whatever
// else the browser left open without close-on-exec stays behind.
#include "common/ProgramRunner.h"

#include "support/left_open_descriptors.h"
#include "support/stub_programs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProgramRunner, ProgramGetsOnlyTheStandardDescriptors) {
    testsupport::StubPrograms stubs;
    stubs.addScript("lister", testsupport::kRecordOpenDescriptors);
    testsupport::LeftOpenDescriptors leftOpen;

    EXPECT_EQ(0, qmkhelpers::runProgram({"lister"}));
    leftOpen.expectOnlyStandardIn(testsupport::DescriptorsOpenIn(stubs, "lister"));
}

}  // namespace
