// QtWebKit opens plug-in libraries with RTLD_DEEPBIND, which the sanitizer
// runtimes refuse outright (the process dies in dlopen). When the driver runs
// with a sanitizer runtime, this dlopen of the executable's own takes the
// flag away before the real dlopen sees it, so sanitized plug-in builds can
// be loaded; without a sanitizer the flag passes unchanged. Libraries in the
// process resolve dlopen to the executable's definition first.
#include <dlfcn.h>

extern "C" void* dlopen(const char* file, int mode) {
    using DlopenFn = void* (*)(const char*, int);
    static const DlopenFn next = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
    static const bool sanitized = dlsym(RTLD_DEFAULT, "__asan_init") || dlsym(RTLD_DEFAULT, "__tsan_init");
    if (sanitized) mode &= ~RTLD_DEEPBIND;
    return next(file, mode);
}
