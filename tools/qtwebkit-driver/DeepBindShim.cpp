// QtWebKit opens plug-in libraries with RTLD_DEEPBIND. The sanitizer runtimes
// refuse that outright (the process dies in dlopen), and it makes a plug-in
// bind straight to libc past anything preloaded into the process: the
// nss_wrapper that gives a run its private home would be bypassed, and the
// plug-in would write into the real user's home. So when a sanitizer runtime
// or any preloaded library is present, this dlopen of the executable's own
// takes the flag away before the real dlopen sees it; otherwise the flag
// passes unchanged. Libraries in the process resolve dlopen to the
// executable's definition first.
#include <dlfcn.h>
#include <stdlib.h>

static bool preloadedLibraries() {
    const char* preload = getenv("LD_PRELOAD");
    return preload && *preload;
}

extern "C" void* dlopen(const char* file, int mode) {
    using DlopenFn = void* (*)(const char*, int);
    static const DlopenFn next = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
    static const bool interposed = dlsym(RTLD_DEFAULT, "__asan_init") || dlsym(RTLD_DEFAULT, "__tsan_init") ||
                                   preloadedLibraries();
    if (interposed) mode &= ~RTLD_DEEPBIND;
    return next(file, mode);
}
