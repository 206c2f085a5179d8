/*
 * Drives the page-facing installer object through callMethod, as a page script would, on top of
 * the update fixture. Each test gets a fake page window whose location object supplies the page
 * address through its href property. The object is then built on the allowed update page. The
 * tests cover the error-string table, echo and the version calls, updatePlugin's argument count
 * and site check, and the cap that keeps a page calling in a loop from growing the log file
 * without end.
 */
#include "qmkinstallplugin/qmkinstallpluginAPI.h"

#include "ScriptingCore/ScriptError.h"
#include "common/LogSetup.h"
#include "common/PageTextForLog.h"
#include "talk/base/logoptions.h"
#include "talk/base/qmklogger.h"
#include "tests/common/update_fixture.h"
#include "tests/talk/base/log_capture.h"

#include <climits>

RUN_TESTS_IN_WRAPPED_HOME();

namespace {

using testsupport::FakePageObject;

class InstallerApi : public testsupport::UpdateFixture {
protected:
    InstallerApi() {
        window = boost::make_shared<testsupport::FakePageWindow>(host);
        location = boost::make_shared<FakePageObject>(host);
        // The address is read through window.location.href, so showPage changes only href and the
        // window stays in place.
        window->properties["location"] = FB::variant(FB::JSObjectPtr(location));
        host->setPageWindow(window);
        showPage("https://www.quillmark.com/update");
        // The owner is an empty weak pointer, which is why ownerPlugin throws in the last test.
        api = boost::make_shared<qmkinstallpluginAPI>(boost::weak_ptr<qmkinstallplugin>(), host);
    }

    void showPage(const std::string& address) { location->properties["href"] = FB::variant(address); }
    FB::variant call(const std::string& method, const FB::VariantList& args = {}) {
        return api->callMethod(method, args);
    }
    // Exactly the four arguments updatePlugin takes: the address, then the fixture's success,
    // failure and progress recorders.
    FB::VariantList updateArgs(const std::string& url = "https://quillmark.com/dl/i.rpm") {
        return {FB::variant(url), FB::variant(FB::JSObjectPtr(success)), FB::variant(FB::JSObjectPtr(failure)),
                FB::variant(FB::JSObjectPtr(progress))};
    }

    boost::shared_ptr<testsupport::FakePageWindow> window;
    boost::shared_ptr<FakePageObject> location;
    boost::shared_ptr<qmkinstallpluginAPI> api;
};

TEST_F(InstallerApi, ErrorStringsByCodeWithTheLastEntryForAnyOtherCode) {
    const std::string last = "Invalid error code. Greater than max error code. ";
    const struct {
        int code;
        std::string text;
    } cases[] = {{0, "Success"},
                 {15, "AutoUpate, Download operation failed "},
                 {16, "AutoUpate, Installation operation failed"},
                 {33, "Some meeting is already running in same browser"},
                 {34, last}, {35, last}, {1000, last}, {INT_MAX, last}, {-1, last}, {INT_MIN, last}};
    testsupport::LogCapture log;
    // Codes 34 and up and every negative code share the last entry.
    for (const auto& c : cases) EXPECT_EQ(c.text, call("getErrorString", {FB::variant(c.code)}).convertTo<std::string>()) << c.code;
    // Out-of-range codes are still logged as they were asked.
    EXPECT_NE(std::string::npos, log.text().find("getErrorString: 1000\n"));
    EXPECT_NE(std::string::npos, log.text().find("getErrorString: -1\n"));
}

TEST_F(InstallerApi, EchoVersionAndMasterVersion) {
    const FB::JSObjectPtr object = boost::make_shared<FakePageObject>(host);
    for (const FB::variant& value : {FB::variant(std::string("text")), FB::variant(42), FB::variant(2.5),
                                     FB::variant(object), FB::variant(FB::variant_detail::null())}) {
        const FB::variant echoed = call("echo", {value});
        EXPECT_EQ(value.heldType(), echoed.heldType());
        // Neither value orders before the other, which is how the values are compared for equality
        // here.
        EXPECT_FALSE(value < echoed || echoed < value) << "the same value";
    }
    EXPECT_TRUE(call("echo").holdsNothing()) << "no argument echoes undefined";
    EXPECT_EQ("2.2.42.5", call("getVersion").convertTo<std::string>());

    testsupport::TempDir plugins;
    testsupport::writeFile(plugins.file("libqmkplugin_3.1.4.1.so"), "");
    stubs.addScript("ls", "exec /bin/ls '" + plugins.path() + "'\n");
    EXPECT_EQ("3.1.4.1\n", call("getMasterVersion").convertTo<std::string>());
}

TEST_F(InstallerApi, UpdatePluginArgumentErrorsStartNothing) {
    FB::VariantList three = updateArgs();
    three.pop_back();
    // Three or five arguments both throw before the engine is reached, so yum never runs.
    EXPECT_THROW(call("updatePlugin", three), FB::invalid_arguments);
    FB::VariantList five = updateArgs();
    five.push_back(FB::variant(1));
    EXPECT_THROW(call("updatePlugin", five), FB::invalid_arguments);
    EXPECT_TRUE(stubs.runs("yum").empty());
}

TEST_F(InstallerApi, UpdatePluginRunsTheEngineOnAnAllowedPage) {
    stubs.add("yum", 0);
    EXPECT_TRUE(call("updatePlugin", updateArgs()).holdsNothing());
    EXPECT_EQ(1u, stubs.runs("yum").size());
    EXPECT_EQ(std::vector<double>{0}, received(success));

    // Page functions given as null or undefined arrive as none.
    stubs.add("yum", 1);
    // yum now fails, so a download is started. Because the failure function is undefined, the
    // failed download at 760 reports to nobody.
    call("updatePlugin", {FB::variant(std::string("https://quillmark.com/dl/i.rpm")),
                          FB::variant(FB::variant_detail::null()), FB::variant(FB::variant_detail::empty()),
                          FB::variant(FB::variant_detail::null())});
    deliver("x", false);
    EXPECT_TRUE(received(failure).empty());
}

// A page of another site keeps the scriptable object after its window was
// refused; it must not be able to start an update through it.
TEST_F(InstallerApi, UpdatePluginIsRefusedUnlessThePageIsOnAnAllowedSite) {
    stubs.add("yum", 0);
    // The allowed name appears in the path, as a prefix of another domain, and in the query; an
    // empty address is refused too.
    for (const char* address : {"https://evil.test/quillmark.com/", "https://quillmark.com.evil.test/",
                                "http://evil.test/?quillmark.org/", ""}) {
        SCOPED_TRACE(address);
        showPage(address);
        try {
            call("updatePlugin", updateArgs());
            ADD_FAILURE() << "not refused";
        } catch (const FB::script_error& e) {
            EXPECT_STREQ("File corrupted. Try re-installing the plugin.", e.what());
        }
    }
    // A page whose address cannot be read, and no page window at all.
    location->properties.erase("href");
    EXPECT_THROW(call("updatePlugin", updateArgs()), FB::script_error);
    host->setPageWindow(nullptr);
    EXPECT_THROW(call("updatePlugin", updateArgs()), FB::script_error);

    EXPECT_TRUE(stubs.runs("yum").empty());
    EXPECT_TRUE(received(success).empty());
    EXPECT_EQ("2.2.42.5", call("getVersion").convertTo<std::string>()) << "the other methods stay open";
}

// A page of a refused site that calls in a loop, with a long address, must
// not fill the disk through the log: its address is cut in the log line,
// and the log file stops growing at its limit, keeping what came before.
TEST_F(InstallerApi, APageCallingInALoopCannotFillTheDiskThroughTheLog) {
    namespace fs = boost::filesystem;
    // Clearing the flag makes initPluginLogging set up the file log anew for this test.
    talk_base::SetLogConfigured(false);
    initPluginLogging();
    ASSERT_TRUE(talk_base::IsLogConfigured());

    showPage("http://evil.test/before");
    EXPECT_THROW(call("updatePlugin", updateArgs()), FB::script_error);
    call("getErrorString", {FB::variant(15)});

    // The 18-byte prefix plus 15982 'a' bytes make a 16000-byte address. Uncut, 40000 refusals
    // would log about 640 MB.
    const std::string address = "http://evil.test/?" + std::string(16000 - 18, 'a');
    showPage(address);
    const FB::VariantList args = updateArgs();
    for (int i = 0; i < 40000; ++i) {
        try {
            call("updatePlugin", args);
            ADD_FAILURE() << "not refused";
            break;
        } catch (const FB::script_error&) {
        }
    }
    for (int i = 0; i < 1000000; ++i) call("getErrorString", {FB::variant(i)});
    // Closes the file so the sizes read below are final, and leaves later tests with logging
    // unconfigured.
    talk_base::ShutDownLogFile();
    talk_base::SetLogConfigured(false);

    uintmax_t total = 0;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(qmkhelpers::getLogDir()), end; it != end; ++it) {
        if (fs::is_regular_file(it->status())) {
            total += fs::file_size(it->path());
            files.push_back(it->path());
        }
    }
    EXPECT_LT(total, 64u << 20);
    // A single file means the cap was met by dropping lines, not by starting new files.
    ASSERT_EQ(1u, files.size());
    const std::string text = testsupport::readFile(files[0].string());
    EXPECT_LE(text.size(), 8u << 20);

    const size_t before = text.find("): updatePlugin refused for page http://evil.test/before\n");
    EXPECT_NE(std::string::npos, before) << "the line before the flood stays";
    EXPECT_NE(std::string::npos, text.find("): getErrorString: 15\n"));
    // The logged address keeps its first kPageTextLogLimit bytes followed by the cut mark.
    const std::string cut = "): updatePlugin refused for page " + address.substr(0, qmkhelpers::kPageTextLogLimit) +
                            qmkhelpers::kPageTextCutMark + "\n";
    const size_t flood = text.find(cut);
    EXPECT_NE(std::string::npos, flood) << "the long address is cut";
    EXPECT_LT(before, flood);
    const std::string last = "): " + talk_base::QMKLogger::LimitReachedText(8u << 20) + "\n";
    ASSERT_GT(text.size(), last.size());
    EXPECT_EQ(last, text.substr(text.size() - last.size())) << "the file ends saying later lines are dropped";
}

TEST_F(InstallerApi, OwnerPluginThatIsGoneIsAScriptError) {
    EXPECT_THROW(api->ownerPlugin(), FB::script_error);
    EXPECT_DOUBLE_EQ(1.0, scaledDifference(300000, 200000));
}

}  // namespace
