#pragma once
// The user database a test gives the code under test through nss_wrapper:
// the current user id with a home directory of the test's own. The plug-in
// finds its home through getpwuid_r, so $HOME alone would not reach it.
#include <string>

namespace testsupport {

// The library that answers user look-ups from the files below once preloaded.
inline const char* const kNssWrapperLibrary = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";

// Writes <root>/passwd (the current uid and gid, with `home`) and <root>/group,
// the files NSS_WRAPPER_PASSWD and NSS_WRAPPER_GROUP name.
void writeUserDatabase(const std::string& root, const std::string& home);

}  // namespace testsupport
