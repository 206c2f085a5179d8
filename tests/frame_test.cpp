// Checks that the test helpers themselves behave, so the suites built on them
// can trust them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/temp_dir.h"
#include "support/wait_for.h"

TEST(TestSupport, TempDirHoldsFilesAndIsRemoved) {
    std::string path;
    {
        testsupport::TempDir dir;
        path = dir.path();
        testsupport::writeFile(dir.file("a"), "abc");
        EXPECT_EQ("abc", testsupport::readFile(dir.file("a")));
    }
    EXPECT_EQ("", testsupport::readFile(path + "/a"));
}

TEST(TestSupport, WaitUntilSeesAnotherThreadsEffectAndTimesOut) {
    std::atomic<bool> flag{false};
    std::thread t([&] { flag = true; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return flag.load(); }));
    t.join();
    EXPECT_FALSE(testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(20)));
}
