#pragma once
// A temporary home directory for the whole test program, seen where the
// plug-in looks for it: the user database (getpwuid_r), not $HOME.
//
// RUN_TESTS_IN_WRAPPED_HOME() at namespace scope of a test file makes the
// program, when it starts, run itself again under nss_wrapper with a user
// database that gives the current user a fresh, empty home below /tmp; the
// directory goes when the program exits normally.
#include <string>

namespace testsupport {

// Re-runs the program under nss_wrapper unless it already runs there. Fails
// loudly (aborts) when that cannot be done: a test must never quietly use
// the real home directory.
bool runInWrappedHome();

// The home directory of the wrapped user database (no trailing "/").
std::string wrappedHome();

}  // namespace testsupport

#define RUN_TESTS_IN_WRAPPED_HOME() \
    static const bool testsupport_wrapped_home_ = testsupport::runInWrappedHome()
