// Configures logging into the file argv[1], logs a burst from several
// threads and ends at once, without any flush of its own: by returning from
// main, or (argv[2] "exit-in-thread") by calling exit on another thread.
// Just before it ends it says "ending" on standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "log_burst.h"
#include "talk/base/logoptions.h"

static void SayEnding() {
    fputs("ending\n", stdout);
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    talk_base::ApplyLogOptions("info file none debug thread", argv[1]);
    testsupport::LogBurst(4, 100);
    if (strcmp(argv[2], "exit-in-thread") == 0) {
        std::thread([] {
            LOG(LS_INFO) << "last line";
            SayEnding();
            exit(0);
        }).join();
        return 3;  // not reached
    }
    LOG(LS_INFO) << "last line";
    SayEnding();
    return 0;
}
