#pragma once
// A home directory of the test's own, for code that finds the home through
// the user database (getpwuid_r) rather than $HOME: a temporary folder with a
// passwd and group file for nss_wrapper, and a folder of stub programs that
// is put first on PATH. Processes started with environment() see the folder
// as the current user's home and run the stubs instead of the real programs.
//
// Stubs record each call as one line (their arguments joined by blanks) in
// <stubs>/<name>.calls and exit with the status the test chose.
//
// runBodyInPrivateHome() gives an in-process test the same: the test binary
// runs itself again for just that test under the environment.
#include "support/temp_dir.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class PrivateHome {
public:
    PrivateHome();  // a new temporary home, removed with everything in it when the object goes
    // The home that this process was started in by runBodyInPrivateHome, or
    // null when it runs in no such home. Not removed when the object goes.
    static std::unique_ptr<PrivateHome> current();

    const std::string& root() const { return root_; }   // holds home/, stubs/, passwd, group
    const std::string& home() const { return home_; }
    std::string stubDir() const { return root_ + "/stubs"; }

    // A stub program `name` that records its calls and exits with `status`.
    void addStub(const std::string& name, int status);
    std::vector<std::string> stubCalls(const std::string& name) const;

    // "NAME=value" entries for a process that should run in this home: the
    // nss_wrapper preload and files, HOME, PATH with the stubs first, and the
    // sanitizer option that lets a preload come before its runtime.
    std::vector<std::string> environment() const;

private:
    explicit PrivateHome(const std::string& existingRoot);

    std::unique_ptr<TempDir> owned_;
    std::string root_;
    std::string home_;
};

// In a test body: `if (testsupport::runBodyInPrivateHome(prepare)) return;`
// The first time (the test as ctest starts it) it makes a PrivateHome, lets
// `prepare` add stubs or files, runs this test binary again for this test
// only, in that home, and records a failure unless that run passes; it then
// answers true and the body returns. In that second run it answers false and
// the body goes on, where PrivateHome::current() gives the home.
bool runBodyInPrivateHome(const std::function<void(PrivateHome&)>& prepare = {}, int timeoutSeconds = 240);

}  // namespace testsupport
