#include "support/wrapped_home.h"

#include "support/user_database.h"

#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

const char* const kRootVariable = "QMK_TEST_WRAPPED_ROOT";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "wrapped home: %s\n", what);
    std::abort();
}

void appendVariable(const char* name, const std::string& value, char separator) {
    const char* old = std::getenv(name);
    const std::string joined = old && *old ? value + separator + old : value;
    setenv(name, joined.c_str(), 1);
}

std::vector<std::string> ownArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

pid_t g_owner = 0;

// Only the program itself removes it, not a child it forked that exits.
void removeRootAtExit() {
    if (getpid() != g_owner) return;
    boost::system::error_code ec;
    boost::filesystem::remove_all(std::getenv(kRootVariable), ec);
}

}  // namespace

std::string wrappedHome() {
    const char* root = std::getenv(kRootVariable);
    return root ? std::string(root) + "/home" : std::string();
}

bool runInWrappedHome() {
    if (std::getenv(kRootVariable)) {
        // The second run: the user database must now answer the wrapped home.
        passwd* entry = getpwuid(getuid());
        if (!entry || wrappedHome() != entry->pw_dir) fail("nss_wrapper is not in effect");
        g_owner = getpid();
        if (std::atexit(removeRootAtExit) != 0) fail("atexit");
        return true;
    }
    char templ[] = "/tmp/npqmk-home-XXXXXX";
    if (!mkdtemp(templ)) fail("mkdtemp");
    const std::string root = templ;
    boost::filesystem::create_directory(root + "/home");
    writeUserDatabase(root, root + "/home");
    setenv(kRootVariable, root.c_str(), 1);
    setenv("NSS_WRAPPER_PASSWD", (root + "/passwd").c_str(), 1);
    setenv("NSS_WRAPPER_GROUP", (root + "/group").c_str(), 1);
    appendVariable("LD_PRELOAD", kNssWrapperLibrary, ':');
    // The sanitizers insist on coming first in the library list otherwise.
    appendVariable("ASAN_OPTIONS", "verify_asan_link_order=0", ':');
    // ThreadSanitizer misreads nss_wrapper's own locking (a mutex it unlocks
    // in its constructor and at unload); what it does inside is not ours to
    // check.
    {
        std::ofstream suppressions(root + "/tsan.supp");
        suppressions << "called_from_lib:libnss_wrapper.so\nmutex:_dl_call_fini\n";
    }
    appendVariable("TSAN_OPTIONS", "suppressions=" + root + "/tsan.supp", ' ');

    const std::vector<std::string> args = ownArguments();
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    fail("execv");
}

}  // namespace testsupport
