// What the browser waits for on every page that embeds the plug-in: dlopen of
// the built library, NP_Initialize, NPP_New, the first NPP_SetWindow (a real
// GtkSocket, XEmbed) and NPP_GetValue of the scriptable object, in the tests'
// fake browser on a page of the allowed site. Baseline, side by side: dlopen
// of a shared library holding one function. Taking the instance down and
// unloading run outside the timing. Needs an X display (xvfb-run).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstring>

#include "npapi/Npapi.h"
#include "support/fake_npapi_browser.h"

namespace {

const char* const kMime = "application/x-qmkinstallplugin,version=2.2.42.5";

bool displayReady(benchmark::State& state) {
    static const bool ready = [] {
        int argc = 0;
        return gtk_init_check(&argc, nullptr) != FALSE;
    }();
    if (!ready) state.SkipWithError("no X display: run under xvfb-run");
    return ready;
}

void drainGtk() {
    while (gtk_events_pending()) gtk_main_iteration();
}

// A browser's socket in a top-level window of its own.
GtkWidget* newSocketWindow(GtkWidget** socket) {
    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    *socket = gtk_socket_new();
    gtk_container_add(GTK_CONTAINER(toplevel), *socket);
    gtk_widget_show_all(toplevel);
    return toplevel;
}

void BM_LoadAndScriptPlugin(benchmark::State& state) {
    if (!displayReady(state)) return;
    fakenp::FakeNpapiBrowser browser;
    browser.setLocationHref("http://quillmark.com/");
    NPP npp = static_cast<NPP>(browser.npp());
    for (auto _ : state) {
        state.PauseTiming();
        GtkWidget* socket = nullptr;
        GtkWidget* toplevel = newSocketWindow(&socket);
        drainGtk();
        NPWindow window{};
        window.window = reinterpret_cast<void*>(static_cast<uintptr_t>(gtk_socket_get_id(GTK_SOCKET(socket))));
        window.width = 300;
        window.height = 200;
        window.clipRect = NPRect{0, 0, 200, 300};
        state.ResumeTiming();

        void* library = dlopen(NPQMKINSTALLPLUGIN_SO, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            state.SkipWithError(dlerror());
            break;
        }
        const auto initialize =
            reinterpret_cast<NPError (*)(NPNetscapeFuncs*, NPPluginFuncs*)>(dlsym(library, "NP_Initialize"));
        NPPluginFuncs funcs;
        std::memset(&funcs, 0, sizeof(funcs));
        funcs.size = sizeof(funcs);
        NPObject* scriptable = nullptr;
        const bool ok = initialize(static_cast<NPNetscapeFuncs*>(browser.table()), &funcs) == NPERR_NO_ERROR &&
                        funcs.newp(const_cast<char*>(kMime), npp, NP_EMBED, 0, nullptr, nullptr, nullptr) ==
                            NPERR_NO_ERROR &&
                        funcs.setwindow(npp, &window) == NPERR_NO_ERROR &&
                        funcs.getvalue(npp, NPPVpluginScriptableNPObject, &scriptable) == NPERR_NO_ERROR &&
                        scriptable;

        state.PauseTiming();
        if (scriptable) browser.release(scriptable);
        funcs.destroy(npp, nullptr);
        reinterpret_cast<NPError (*)()>(dlsym(library, "NP_Shutdown"))();
        dlclose(library);
        gtk_widget_destroy(toplevel);
        drainGtk();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the plug-in did not load, embed or hand out its object");
            break;
        }
    }
    browser.tearDownPage();
}
BENCHMARK(BM_LoadAndScriptPlugin)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LoadOneFunctionLibrary(benchmark::State& state) {
    for (auto _ : state) {
        void* library = dlopen(ONE_FUNCTION_SO, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            state.SkipWithError(dlerror());
            break;
        }
        benchmark::DoNotOptimize(dlsym(library, "one_function"));
        state.PauseTiming();
        dlclose(library);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadOneFunctionLibrary)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
