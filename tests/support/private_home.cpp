/*
 * Builds a temporary home with its user database and stub folder, describes the environment that
 * makes a child process use that home, and reruns the current test in that environment; the child
 * finds the home again through an environment variable.
 */
#include "support/private_home.h"

#include "support/child_process.h"
#include "support/user_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Set to the root in the child's environment, which marks a run that is already inside a private
// home.
const char* const kHomeVariable = "NPQMK_TEST_PRIVATE_HOME";

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

}  // namespace

PrivateHome::PrivateHome() : owned_(std::make_unique<TempDir>()), root_(owned_->path()), home_(root_ + "/home") {
    if (access(kNssWrapperLibrary, R_OK) != 0)
        throw std::runtime_error(std::string(kNssWrapperLibrary) + " is missing (package libnss-wrapper)");
    // Both folders are readable only by the user; the results of creating them are not checked.
    mkdir(home_.c_str(), 0700);
    mkdir(stubDir().c_str(), 0700);
    writeUserDatabase(root_, home_);
}

// Adopts an existing root without a TempDir, so nothing is removed when this object goes.
PrivateHome::PrivateHome(const std::string& existingRoot) : root_(existingRoot), home_(existingRoot + "/home") {}

std::unique_ptr<PrivateHome> PrivateHome::current() {
    const char* root = std::getenv(kHomeVariable);
    // An empty value counts as no home.
    if (!root || !*root) return nullptr;
    return std::unique_ptr<PrivateHome>(new PrivateHome(root));
}

void PrivateHome::addStub(const std::string& name, int status) {
    const std::string path = stubDir() + "/" + name;
    // The path is single-quoted in the script, and each run appends its arguments as one line to
    // the name's .calls file.
    writeFile(path, "#!/bin/sh\necho \"$*\" >> '" + path + ".calls'\nexit " + std::to_string(status) + "\n");
    chmod(path.c_str(), 0755);
}

std::vector<std::string> PrivateHome::stubCalls(const std::string& name) const {
    std::vector<std::string> calls;
    std::istringstream in(readFile(stubDir() + "/" + name + ".calls"));
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
}

std::vector<std::string> PrivateHome::environment() const {
    // Any existing preload comes after nss_wrapper, and any existing sanitizer options keep their
    // place before the added one.
    const std::string preload = envOr("LD_PRELOAD", "");
    const std::string asan = envOr("ASAN_OPTIONS", "");
    return {
        "LD_PRELOAD=" + std::string(kNssWrapperLibrary) + (preload.empty() ? "" : ":" + preload),
        "NSS_WRAPPER_PASSWD=" + root_ + "/passwd",
        "NSS_WRAPPER_GROUP=" + root_ + "/group",
        // nss_wrapper opens libc with RTLD_DEEPBIND, which sanitizer runtimes refuse.
        "NSS_WRAPPER_DISABLE_DEEPBIND=1",
        "HOME=" + home_,
        "PATH=" + stubDir() + ":" + envOr("PATH", "/usr/bin:/bin"),
        "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0",
        std::string(kHomeVariable) + "=" + root_,
    };
}

bool runBodyInPrivateHome(const std::function<void(PrivateHome&)>& prepare, int timeoutSeconds) {
    // In the child run the variable is set, so the body runs here instead of starting another run.
    if (std::getenv(kHomeVariable)) return false;
    PrivateHome home;
    if (prepare) prepare(home);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The filter names only this suite and test, so the child runs just this body.
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string out, err;
    const int status = runProgram({"/proc/self/exe", filter}, home.environment(), out, err,
                                  std::chrono::seconds(timeoutSeconds));
    EXPECT_EQ(0, status) << "the run in a private home failed (status " << status << ")\n"
                         << out << "\n--- stderr ---\n" << err;
    // A filter that matched nothing would pass without running the body.
    EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test.")) << out;
    return true;
}

}  // namespace testsupport
