// A stream over a shell command: its output read, its input written, the
// exit status kept, and the pipe closed through pclose whichever way the
// stream ends.
#include "talk/base/popenstream.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace {
int g_pcloses = 0;
}

// Counts the pipes closed the proper way (the library calls this one).
extern "C" int pclose(FILE* stream) {
    using Real = int (*)(FILE*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pclose"));
    ++g_pcloses;
    return real(stream);
}

using namespace talk_base;

namespace {

class PeekedPOpenStream : public POpenStream {
public:
    using POpenStream::file;
};

TEST(POpenStream, ReadsTheCommandsOutputAndKeepsItsExitStatus) {
    PeekedPOpenStream stream;
    ASSERT_TRUE(stream.OpenFile("printf 'line one\\nline two\\n'; exit 3", "r"));
    EXPECT_EQ(PHASE_OPEN, stream.CurrentState());
    // Not inherited by programs started later.
    EXPECT_NE(0, fcntl(fileno(stream.file()), F_GETFD) & FD_CLOEXEC);
    std::string line;
    ASSERT_EQ(IO_OK, stream.ReadLine(&line));
    EXPECT_EQ("line one", line);
    ASSERT_EQ(IO_OK, stream.ReadLine(&line));
    EXPECT_EQ("line two", line);
    EXPECT_EQ(IO_END, stream.ReadLine(&line));

    stream.CloseStream();
    EXPECT_EQ(PHASE_CLOSED, stream.CurrentState());
    ASSERT_TRUE(WIFEXITED(stream.ExitStatus()));
    EXPECT_EQ(3, WEXITSTATUS(stream.ExitStatus()));
}

TEST(POpenStream, FeedsTheCommandsInputAndOpeningAgainClosesTheFirst) {
    testsupport::TempDir dir;
    POpenStream stream;
    ASSERT_TRUE(stream.OpenFileShared("cat > " + dir.file("first"), "w", 0));
    ASSERT_EQ(IO_OK, stream.WriteAllBytes("fed\n", 4, nullptr, nullptr));
    // Opening again waits for the first command, so its output is complete.
    ASSERT_TRUE(stream.OpenFile("exit 0", "r"));
    EXPECT_EQ("fed\n", testsupport::readFile(dir.file("first")));
}

TEST(POpenStream, DestroyingAnOpenStreamClosesThePipeThroughPclose) {
    const int before = g_pcloses;
    {
        POpenStream stream;
        ASSERT_TRUE(stream.OpenFile("exit 0", "r"));
    }
    EXPECT_EQ(before + 1, g_pcloses);
}

}  // namespace
