#include "PluginCore/X11/SystemHelpers.h"

#include "ScriptingCore/Logging.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <stdexcept>
#include <sys/types.h>
#include <unistd.h>

namespace FB {
namespace System {

namespace {

const char* const kCategory = "SystemHelpersX11";
const long kFallbackBufferSize = 16384;
// A user entry longer than this is not a home directory worth reading; the
// cap only keeps a broken database from making us allocate without end.
const long kMaxBufferSize = 1L << 20;

[[noreturn]] void fail(const std::string& text) {
    logError(kCategory, text, __FILE__, __LINE__, __PRETTY_FUNCTION__);
    throw std::runtime_error(text);
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

}  // namespace

std::string getHomeDirPath() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0) size = kFallbackBufferSize;

    for (;;) {
        std::unique_ptr<char, FreeDeleter> buffer(static_cast<char*>(std::malloc(size)));
        if (!buffer) fail("malloc failed.");

        passwd entry;
        passwd* found = nullptr;
        const int rc = getpwuid_r(getuid(), &entry, buffer.get(), size, &found);
        if (found) return entry.pw_dir;
        // A long entry (many groups' worth of text, a deep home path) does not
        // fit the size sysconf suggests: grow the buffer and ask again.
        if (rc == ERANGE && size < kMaxBufferSize) {
            size *= 2;
            continue;
        }
        if (rc != 0) fail("getpwuid_r error: " + std::to_string(rc));
        fail("User not found.");
    }
}

std::string tempDirPath() {
    const char* dir = std::getenv("TMPDIR");
    return dir ? dir : "/tmp";
}

std::string userDataDirPath(const std::string& name) { return getHomeDirPath() + "/." + name; }

std::string localUserDataDirPath(const std::string& name) { return userDataDirPath(name); }

}  // namespace System
}  // namespace FB
