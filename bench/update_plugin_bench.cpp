// How long "updatePlugin" holds the browser's main thread until it returns,
// when the package manager fails at once (a "yum" that exits 1) and the
// browser refuses the download, against the bare cost of starting a program
// and waiting for it: posix_spawn + waitpid of /bin/true.
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ScriptingCore/DOM/Window.h"
#include "bare_browser_host.h"
#include "qmkinstallplugin/qmkinstallpluginAPI.h"
#include "talk/base/logoptions.h"
#include "tests/ScriptingCore/fake_page_object.h"

extern char** environ;

namespace {

namespace fs = boost::filesystem;

// A page of an allowed site.
class PageHost : public BareBrowserHost {
public:
    boost::shared_ptr<FB::DOM::Window> windowWrapper() override {
        if (!window) {
            const FB::BrowserHostPtr self = shared_from_this();
            auto location = boost::make_shared<testsupport::FakePageObject>(self);
            location->properties["href"] = FB::variant(std::string("https://quillmark.com/update"));
            window = boost::make_shared<testsupport::FakePageObject>(self);
            window->properties["location"] = FB::variant(FB::JSObjectPtr(location));
        }
        return wrapWindow(window);
    }
    boost::shared_ptr<testsupport::FakePageObject> window;
};

// A "yum" first on PATH that exits 1 at once: a copy of /bin/false.
class FailingYum {
public:
    FailingYum() : dir(fs::temp_directory_path() / fs::unique_path("npqmk-bench-%%%%%%")) {
        fs::create_directories(dir);
        fs::copy_file("/bin/false", dir / "yum");
        const char* path = std::getenv("PATH");
        setenv("PATH", (dir.string() + ":" + (path ? path : "")).c_str(), 1);
    }
    ~FailingYum() {
        boost::system::error_code ec;
        fs::remove_all(dir, ec);
    }

private:
    fs::path dir;
};

void BM_UpdatePluginWithFailingPackageManager(benchmark::State& state) {
    FailingYum yum;
    auto host = boost::make_shared<PageHost>();
    auto api = boost::make_shared<qmkinstallpluginAPI>(boost::weak_ptr<qmkinstallplugin>(), host);
    const FB::VariantList args = {FB::variant(std::string("https://quillmark.com/dl/qmkplugin.rpm")),
                                  FB::variant(FB::variant_detail::null()), FB::variant(FB::variant_detail::null()),
                                  FB::variant(FB::variant_detail::null())};
    for (auto _ : state) benchmark::DoNotOptimize(api->callMethod("updatePlugin", args));
    host->shutDownHost();
}
BENCHMARK(BM_UpdatePluginWithFailingPackageManager)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Baseline_SpawnAndWaitTrue(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn");
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_Baseline_SpawnAndWaitTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
