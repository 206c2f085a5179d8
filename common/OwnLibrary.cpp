#include "common/OwnLibrary.h"

#include "talk/base/logging.h"

#include <dlfcn.h>
#include <mutex>

namespace qmkhelpers {

namespace {

void pin() {
    Dl_info where;
    if (dladdr(reinterpret_cast<void*>(&keepOwnLibraryLoaded), &where) == 0 || !where.dli_fname) {
        LOG(LS_INFO) << "Could not find the plug-in library to keep it loaded";
        return;
    }
    // RTLD_NOLOAD: only a library already loaded is found, never a second
    // copy. The reference taken here is never given back; RTLD_NODELETE
    // keeps the library mapped whatever dlclose calls follow.
    if (!dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
        const char* error = dlerror();
        LOG(LS_INFO) << "Could not keep the plug-in library loaded: " << (error ? error : where.dli_fname);
        return;
    }
    LOG(LS_INFO) << "Plug-in library kept loaded: " << where.dli_fname;
}

}  // namespace

void keepOwnLibraryLoaded() {
    static std::once_flag once;
    std::call_once(once, pin);
}

}  // namespace qmkhelpers
