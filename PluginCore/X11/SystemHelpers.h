#pragma once
// Per-user paths on X11. The home directory comes from the user database
// (getpwuid_r for the real user id), never from $HOME.
#include <string>

namespace FB {
namespace System {

// Raises std::runtime_error "malloc failed.", "getpwuid_r error: <errno>" or
// "User not found.".
std::string getHomeDirPath();

// $TMPDIR when it is set (even to an empty text), else "/tmp".
std::string tempDirPath();

// getHomeDirPath() + "/." + name; nothing is created.
std::string userDataDirPath(const std::string& name);
// The same as userDataDirPath on X11.
std::string localUserDataDirPath(const std::string& name);

}  // namespace System
}  // namespace FB
