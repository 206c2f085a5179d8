// Prints what the home-directory helpers answer in this process, so that a
// test can run it under a wrapped user database:
//   home_dir_probe          -> "home:<getHomeDirPath()>"
//   home_dir_probe <name>   -> "home:<userDataDirPath(name)>"
// A failure prints "error:<exception text>".
#include "PluginCore/X11/SystemHelpers.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        const std::string answer =
            argc > 1 ? FB::System::userDataDirPath(argv[1]) : FB::System::getHomeDirPath();
        std::printf("home:%s", answer.c_str());
    } catch (const std::exception& e) {
        std::printf("error:%s", e.what());
    }
    return 0;
}
