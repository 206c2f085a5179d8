/*
 * Tests the plug-in's factory, its logging, its attachment to a fake page, its scriptable root
 * object and its crash handlers through fake hosts, windows and page objects. Most cases use the
 * PluginOnPage fixture, which gives a core a fake host whose window has a location object;
 * showPage changes that location's href before a test attaches the core with SetWindow. Each page
 * test ends with ClearWindow and release of the core, so no core outlives its test.
 */
#include "qmkinstallplugin/PluginFactory.h"
#include "qmkinstallplugin/qmkinstallplugin.h"
#include "qmkinstallplugin/qmkinstallpluginAPI.h"

#include "PluginCore/PluginEvents/AttachedEvent.h"
#include "PluginCore/PluginEvents/KeyEvents.h"
#include "PluginCore/PluginEvents/MouseEvents.h"
#include "PluginCore/PluginEvents/WindowEvents.h"
#include "ScriptingCore/ScriptError.h"
#include "ScriptingCore/fake_page_object.h"
#include "common/CrashHandler.h"
#include "common/ProductPaths.h"
#include "support/fake_browser_host.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"
#include "support/wrapped_home.h"
#include "talk/base/logoptions.h"
#include "tests/PluginCore/fake_stream.h"
#include "tests/PluginCore/fake_window.h"
#include "tests/talk/base/log_capture.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

RUN_TESTS_IN_WRAPPED_HOME();

namespace {

namespace fs = boost::filesystem;
using testsupport::FakePageObject;

// Without an argument the core is made for the plug-in's own type; the cast gives null if the
// factory's core is not a qmkinstallplugin, so a test can assert on the result.
boost::shared_ptr<qmkinstallplugin> newCore(const std::string& mimeType = "application/x-qmkinstallplugin") {
    return boost::dynamic_pointer_cast<qmkinstallplugin>(getPluginFactory()->newPluginCore(mimeType));
}

size_t countOf(const std::string& text, const std::string& piece) {
    size_t n = 0;
    // The search starts again one past each match, so overlapping matches are counted: "aaa" holds
    // "aa" twice, at 0 and 1.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The factory must be one shared instance, and it must give a core for a versioned type, a foreign
// type and an empty string alike.
TEST(PluginFactory, OneFactoryMakesTheProductCoreForAnyType) {
    EXPECT_EQ(getPluginFactory(), getPluginFactory());
    EXPECT_TRUE(boost::dynamic_pointer_cast<PluginFactory>(getPluginFactory()));
    for (const char* type : {"application/x-qmkinstallplugin,version=2.2.42.5", "text/plain", ""})
        EXPECT_TRUE(newCore(type)) << type;
}

TEST(PluginFactory, ProcessStartInstallsTheCrashHandlersAndTheEndKeepsThem) {
    // The handlers are installed in a forked child so that the test process keeps its own signal
    // handlers; _exit leaves the child without running atexit handlers or static destructors.
    const pid_t child = fork();
    if (child == 0) {
        getPluginFactory()->initProcessWide();
        getPluginFactory()->deinitProcessWide();
        struct sigaction now = {};
        sigaction(SIGSEGV, nullptr, &now);
        // Exits 0 only if crashSignalHandler is still the SIGSEGV handler after deinitProcessWide.
        _exit(now.sa_handler == qmkhelpers::crashSignalHandler ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PluginLogging, FirstCoreSetsUpTheLogFileAndTheSecondWritesIntoIt) {
    // Marked unconfigured so that the first core of this test sets logging up again, and the log
    // directory is removed so that exactly one new file is expected.
    talk_base::SetLogConfigured(false);
    boost::system::error_code ec;
    fs::remove_all(qmkhelpers::getLogDir(), ec);
    fs::create_directories(qmkhelpers::getLegacyDataDir() + "/old");
    testsupport::writeFile(qmkhelpers::getLegacyDataDir() + "/old/data", "x");

    auto first = newCore();
    auto second = newCore();
    // Making the first core is expected to remove the legacy data directory, along with the file
    // planted in it.
    EXPECT_FALSE(fs::exists(qmkhelpers::getLegacyDataDir()));
    std::vector<fs::path> files;
    for (fs::directory_iterator it(qmkhelpers::getLogDir()), end; it != end; ++it) files.push_back(it->path());
    ASSERT_EQ(1u, files.size());
    first.reset();
    second.reset();
    talk_base::ShutDownLogFile();  // writes what is buffered

    const std::string log = testsupport::readFile(files[0].string());
    EXPECT_EQ(0u, log.find('[')) << "time stamps";
    // The first "Creating" line must start before the first line ends, that is, within the first
    // line.
    EXPECT_LT(log.find("Creating qmkautoinstall plugin \n"), log.find('\n') + 1) << "the first line";
    EXPECT_EQ(2u, countOf(log, "Creating qmkautoinstall plugin \n"));
    EXPECT_EQ(2u, countOf(log, "destructing qmkautoinstall plugin \n"));
}

// Members are built in declaration order, so the core exists before the constructor body binds it
// to the host, and the log capture is still alive while the destructor body clears the window and
// drops the core.
class PluginOnPage : public ::testing::Test {
protected:
    PluginOnPage() {
        auto window = boost::make_shared<testsupport::FakePageWindow>(host);
        location = boost::make_shared<FakePageObject>(host);
        window->properties["location"] = FB::variant(FB::JSObjectPtr(location));
        host->setPageWindow(window);
        showPage("https://quillmark.org/start");
        core->bindHost(host);
    }
    ~PluginOnPage() override {
        core->ClearWindow();
        core.reset();
    }
    void showPage(const std::string& address) { location->properties["href"] = FB::variant(address); }

    boost::shared_ptr<testsupport::FakeBrowserHost> host = boost::make_shared<testsupport::FakeBrowserHost>();
    boost::shared_ptr<FakePageObject> location;
    boost::shared_ptr<qmkinstallplugin> core = newCore();
    eventtest::FakeWindow window;
    testsupport::LogCapture log;
};

// A false return means the core did not consume the event; a null event must give false as well.
TEST_F(PluginOnPage, AllowedPageAttachesAndWindowEventsAreNotConsumed) {
    EXPECT_NO_THROW(core->SetWindow(&window));
    EXPECT_NE(std::string::npos, log.text().find("Site is VALID \n"));

    FB::MouseDownEvent down(0, 1, 1);
    FB::MouseUpEvent up(0, 1, 1);
    FB::MouseMoveEvent move(1, 1);
    FB::KeyDownEvent key(65, 38);
    FB::FocusChangedEvent focus(true);
    FB::DetachedEvent detached;
    for (FB::PluginEvent* evt : std::initializer_list<FB::PluginEvent*>{&down, &up, &move, &key, &focus, &detached})
        EXPECT_FALSE(core->receiveEvent(evt, &window));
    EXPECT_FALSE(core->receiveEvent(nullptr, &window));
}

TEST_F(PluginOnPage, RefusedPageFailsTheAttachmentButKeepsTheScriptableObject) {
    // One address has the allowed name only in its path and the other has it only as the start of
    // a longer host name, and each must be refused.
    for (const char* address : {"https://evil.test/quillmark.org/", "https://quillmark.org.evil.test/"}) {
        showPage(address);
        try {
            core->SetWindow(&window);
            ADD_FAILURE() << address << " attached";
        } catch (const FB::script_error& e) {
            EXPECT_STREQ("File corrupted. Try re-installing the plugin.", e.what());
        }
        core->ClearWindow();
    }
    EXPECT_EQ(2u, countOf(log.text(), "Site is INVALID \n"));
    EXPECT_EQ("2.2.42.5", core->rootScriptObject()->callMethod("getVersion", {}).convertTo<std::string>());

    host->setPageWindow(nullptr);
    // Without any page window, attaching is expected to throw std::runtime_error instead of
    // failing the site check.
    EXPECT_THROW(core->SetWindow(&window), std::runtime_error);
}

TEST_F(PluginOnPage, OnlyAWindowsAttachmentRunsTheSiteTest) {
    showPage("https://evil.test/");
    eventtest::FakeStream stream;
    FB::AttachedEvent attached;
    // An attached event from a stream, not a window, must pass without any site check, so nothing
    // "Site is" appears in the log.
    EXPECT_FALSE(core->receiveEvent(&attached, &stream));
    EXPECT_EQ(std::string::npos, log.text().find("Site is"));
}

TEST_F(PluginOnPage, AlwaysWindowedAndReadyIsLogged) {
    // The page asks for windowless mode, yet the core must still report that it is not requested.
    core->setParams(FB::VariantMap{{"windowless", FB::variant(true)}});
    EXPECT_FALSE(core->windowlessRequested());
    core->setReady();
    EXPECT_NE(std::string::npos, log.text().find("onPluginReady 0\n"));
}

TEST_F(PluginOnPage, RootObjectKnowsItsCoreAndGoesWithIt) {
    auto api = boost::dynamic_pointer_cast<qmkinstallpluginAPI>(core->rootScriptObject());
    ASSERT_TRUE(api);
    EXPECT_EQ(core, api->ownerPlugin());
    // A second call must give the same object, so the root object is built only once.
    EXPECT_EQ(api, core->rootScriptObject()) << "built once";
    host->keepScriptObject(api);
    const boost::weak_ptr<qmkinstallpluginAPI> watch = api;
    api.reset();
    core.reset();
    // Once the test drops its own references, the core's release must also end the host's hold on
    // the object.
    EXPECT_TRUE(watch.expired()) << "the host no longer keeps it";
    EXPECT_NE(std::string::npos, log.text().find("destructing qmkautoinstall plugin \n"));
    // A fresh core is made because the fixture's destructor calls ClearWindow on it.
    core = newCore();
}

// The instance stops while something (a script call still running, say)
// keeps its scriptable object alive: the update engine lets go of the page's
// functions there and then, on the main thread, and starts nothing more.
TEST_F(PluginOnPage, StoppedInstanceHoldsNoPageFunction) {
    testsupport::StubPrograms stubs;
    stubs.add("yum", 1);
    const FB::JSAPIPtr api = core->rootScriptObject();
    std::vector<boost::shared_ptr<testsupport::QueuedCallRecorder>> functions;
    for (int i = 0; i < 3; ++i) functions.push_back(boost::make_shared<testsupport::QueuedCallRecorder>(host));
    const auto updatePlugin = [&] {
        FB::VariantList args{FB::variant(std::string("https://quillmark.org/dl/qmkplugin.rpm"))};
        for (const auto& function : functions) args.push_back(FB::variant(FB::JSObjectPtr(function)));
        api->callMethod("updatePlugin", args);
    };
    updatePlugin();
    host->pumpMainThread();
    // A use count of 2 is the test's vector plus one holder, which shows that something outside
    // the test keeps the page function.
    ASSERT_EQ(2, functions[0].use_count()) << "the engine holds the page functions of the call";

    core->onInstanceStop();
    // Each page function must be held by the test alone as soon as the instance stops.
    for (const auto& function : functions) EXPECT_EQ(1, function.use_count());
    updatePlugin();
    // The one run of the stub is the one from the call made before the stop.
    EXPECT_EQ(1u, stubs.runs("yum").size()) << "nothing started after the stop";
    for (const auto& function : functions) EXPECT_EQ(1, function.use_count());
}

TEST(PluginCoreOwnership, RootObjectNeedsASharedOwner) {
    // The core lives on the stack with no shared_ptr owner, and building the root object must then
    // throw bad_weak_ptr.
    qmkinstallplugin core;
    EXPECT_THROW(core.buildRootScriptObject(), boost::bad_weak_ptr);
}

}  // namespace
