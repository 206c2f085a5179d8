#include "common/OwnLibrary.h"

#include "talk/base/logging.h"

#include <boost/thread/thread.hpp>
#include <dlfcn.h>
#include <mutex>

namespace qmkhelpers {

namespace {

// The file of the loaded object that holds `address`; null when none does.
const char* libraryHolding(const void* address, const void** base) {
    Dl_info where;
    if (dladdr(address, &where) == 0 || !where.dli_fname || !where.dli_fname[0]) return nullptr;
    *base = where.dli_fbase;
    return where.dli_fname;
}

// Keeps the loaded library that holds `address` mapped for good. `what`
// names it in the log.
void pin(const void* address, const char* what) {
    const void* base = nullptr;
    const char* file = libraryHolding(address, &base);
    if (!file) {
        LOG(LS_INFO) << "Could not find the " << what << " to keep it loaded";
        return;
    }
    // RTLD_NOLOAD: only a library already loaded is found, never a second
    // copy. The reference taken here is never given back; RTLD_NODELETE
    // keeps the library mapped whatever dlclose calls follow.
    if (!dlopen(file, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
        const char* error = dlerror();
        LOG(LS_INFO) << "Could not keep the " << what << " loaded: " << (error ? error : file);
        return;
    }
    LOG(LS_INFO) << "Kept the " << what << " loaded: " << file;
}

void pinOwnLibrary() { pin(reinterpret_cast<const void*>(&keepOwnLibraryLoaded), "plug-in library"); }

void pinThreadLibrary() {
    // The function that makes Boost.Thread's key: its library is the one
    // that must stay.
    const void* thread = reinterpret_cast<const void*>(&boost::detail::get_current_thread_data);
    const void* threadBase = nullptr;
    const void* ownBase = nullptr;
    if (libraryHolding(thread, &threadBase) &&
        libraryHolding(reinterpret_cast<const void*>(&keepThreadLibraryLoaded), &ownBase) && threadBase == ownBase) {
        // Linked into this library (or program): pinning it would pin this
        // library too, which must stay free to go.
        LOG(LS_INFO) << "Boost.Thread is part of this library: nothing to keep loaded";
        return;
    }
    pin(thread, "Boost.Thread library");
}

}  // namespace

void keepOwnLibraryLoaded() {
    static std::once_flag once;
    std::call_once(once, pinOwnLibrary);
}

void keepThreadLibraryLoaded() {
    static std::once_flag once;
    std::call_once(once, pinThreadLibrary);
}

}  // namespace qmkhelpers
