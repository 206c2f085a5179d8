// Instances through the NPP callbacks: building and taking down the
// instance data, the page's <param> values, value queries, and that no
// failure of the plug-in side reaches the browser as an exception.
#include "NpapiCore/npp_fixture.h"

#include "NpapiCore/NpapiPlugin.h"
#include "ScriptingCore/Variant.h"

#include <boost/weak_ptr.hpp>

#include <cstdint>

using namespace npptest;
using ::testing::ElementsAre;

namespace {

class NppCallbacks : public NppTest {};

TEST_F(NppCallbacks, NewMakesTheInstanceDataAndDestroyTakesItAwayOnce) {
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, Module::NPP_New(const_cast<char*>(kMime), nullptr, 1, 0, nullptr,
                                                            nullptr, nullptr));
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    ASSERT_NE(nullptr, data());
    EXPECT_EQ(data()->plugin, Module::pluginFromInstance(npp()));
    const boost::weak_ptr<RecordingCore> madeCore = core();
    const boost::weak_ptr<FB::Npapi::NpapiBrowserHost> madeHost = data()->host;
    EXPECT_EQ(1, madeCore.lock()->readyCalls);

    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_Destroy(npp(), nullptr));
    EXPECT_EQ(nullptr, npp()->pdata);
    EXPECT_TRUE(madeCore.expired());
    EXPECT_TRUE(madeHost.expired());
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, Module::NPP_Destroy(npp(), nullptr));
}

TEST_F(NppCallbacks, ParamsSkipPairsWithoutNameOrValueAndTheLaterNameWins) {
    ASSERT_EQ(NPERR_NO_ERROR, newInstance({{"a", "1"}, {"b", nullptr}, {nullptr, "x"}, {"a", "2"}}));
    const FB::VariantMap params = core()->lastParams;
    ASSERT_EQ(1u, params.size());
    EXPECT_EQ("2", params.at("a").convertTo<std::string>());
    // A windowed instance tells the browser nothing about windows.
    EXPECT_EQ(0u, browser.callCount("setvalue"));
}

struct NewFailure {
    const char* name;
    TestFactory::CoreFailure failure;
    NPError expected;
    const char* printed;
};

class NppNewFailures : public NppTest, public ::testing::WithParamInterface<NewFailure> {};

TEST_P(NppNewFailures, CreationFailuresBecomeTheirCodesWithTheTextOnStandardOutput) {
    testFactory()->coreFailure = GetParam().failure;
    npp()->pdata = nullptr;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(GetParam().expected, newInstance());
    EXPECT_EQ(std::string(GetParam().printed) + "\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, npp()->pdata);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NppNewFailures,
    ::testing::Values(NewFailure{"create_error", TestFactory::CoreFailure::createError,
                                 NPERR_INCOMPATIBLE_VERSION_ERROR, "browser too old"},
                      NewFailure{"bad_alloc", TestFactory::CoreFailure::badAlloc, NPERR_OUT_OF_MEMORY_ERROR,
                                 "std::bad_alloc"},
                      NewFailure{"runtime_error", TestFactory::CoreFailure::runtimeError, NPERR_GENERIC_ERROR,
                                 "no core today"}),
    [](const ::testing::TestParamInfo<NewFailure>& info) { return std::string(info.param.name); });

TEST_F(NppCallbacks, NoPlugInObjectLeavesPdataAsTheBrowserSetIt) {
    testFactory()->noPlugin = true;
    int browserMark = 0;
    npp()->pdata = &browserMark;
    EXPECT_EQ(NPERR_OUT_OF_MEMORY_ERROR, newInstance());
    EXPECT_EQ(&browserMark, npp()->pdata);
    npp()->pdata = nullptr;
}

// The browser sends no NPP_Destroy after a failed NPP_New, so the failure
// itself must take the instance down: no data left in pdata, the core gone,
// the host shut down.
TEST_F(NppCallbacks, NewThatFailsAfterMakingItsDataTakesTheInstanceDown) {
    testFactory()->prepare = [](RecordingCore& c) { c.failParams = true; };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(NPERR_GENERIC_ERROR, newInstance({{"a", "1"}}));
    EXPECT_EQ("params refused\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, npp()->pdata);
    EXPECT_TRUE(testFactory()->lastCore.expired());
}

TEST_F(NppCallbacks, DestroyClearsPdataEvenWhenTheStopHookFails) {
    testFactory()->prepare = [](RecordingCore& c) { c.failStop = true; };
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    const boost::weak_ptr<RecordingCore> madeCore = core();
    ::testing::internal::CaptureStdout();
    Module::NPP_Destroy(npp(), nullptr);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, npp()->pdata);
    EXPECT_TRUE(madeCore.expired());
}

TEST_F(NppCallbacks, EveryCallbackAnswersWithoutInstanceData) {
    NPStream stream{};
    uint16_t type = 0;
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, Module::NPP_SetWindow(npp(), nullptr));
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, Module::NPP_NewStream(npp(), nullptr, &stream, 0, &type));
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, Module::NPP_DestroyStream(npp(), &stream, NPRES_DONE));
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, Module::NPP_SetValue(npp(), NPNVariable(0), nullptr));
    // Byte counts: -1 ends the stream; a small positive number would have
    // the browser keep offering data to nobody.
    EXPECT_EQ(-1, Module::NPP_WriteReady(npp(), &stream));
    EXPECT_EQ(-1, Module::NPP_Write(nullptr, &stream, 0, 4, const_cast<char*>("data")));
    EXPECT_EQ(0, Module::NPP_HandleEvent(npp(), nullptr));
    Module::NPP_StreamAsFile(npp(), &stream, "/tmp/x");
    Module::NPP_URLNotify(nullptr, "http://quillmark.com/", NPRES_DONE, nullptr);
    const char* name = nullptr;
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_GetValue(nullptr, NPPVpluginNameString, &name));
    EXPECT_STREQ("qmkinstallplugin", name);
}

TEST_F(NppCallbacks, ScriptableObjectIsTheSameEachTimeRetainedForEachCaller) {
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    NPObject* first = nullptr;
    NPObject* second = nullptr;
    ASSERT_EQ(NPERR_NO_ERROR, Module::NPP_GetValue(npp(), NPPVpluginScriptableNPObject, &first));
    ASSERT_EQ(NPERR_NO_ERROR, Module::NPP_GetValue(npp(), NPPVpluginScriptableNPObject, &second));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(3u, browser.refCount(first));  // the plug-in's own and one per caller
    fakenp::Value version;
    EXPECT_TRUE(browser.scriptCall(first, "getVersion", {}, version));
    EXPECT_EQ("2.2.42.5", version.s);
    browser.release(first);
    browser.release(second);
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_Destroy(npp(), nullptr));
    EXPECT_FALSE(browser.alive(first));

    NPBool xembed = false;
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_GetValue(npp(), NPPVpluginNeedsXEmbed, &xembed));
    EXPECT_TRUE(xembed);
    const char* description = nullptr;
    EXPECT_EQ(NPERR_NO_ERROR, Module::NPP_GetValue(npp(), NPPVpluginDescriptionString, &description));
    EXPECT_STREQ("Quillmark Installation Plugin", description);
    EXPECT_EQ(NPERR_GENERIC_ERROR, Module::NPP_GetValue(npp(), NPPVpluginWindowBool, &description));
}

// A query with nowhere to put the answer is refused, not written through.
TEST_F(NppCallbacks, GetValueWithoutAPlaceForTheAnswerIsRefused) {
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    for (NPPVariable variable : {NPPVpluginNameString, NPPVpluginDescriptionString, NPPVpluginNeedsXEmbed,
                                 NPPVpluginScriptableNPObject}) {
        EXPECT_EQ(NPERR_INVALID_PARAM, Module::NPP_GetValue(npp(), variable, nullptr)) << variable;
        EXPECT_EQ(NPERR_INVALID_PARAM, Module::NPP_GetValue(nullptr, variable, nullptr)) << variable;
    }
}

// A browser's C code may pass any 32-bit number as the variable, also one
// the enumeration cannot hold. To NPP_GetValue each is an unknown variable:
// the generic error and nothing written, with an instance or without.
// NPP_SetValue sets nothing for it, as for every variable.
TEST_F(NppCallbacks, VariablesOutsideTheEnumerationAreUnknownVariables) {
    // The callbacks as the browser sees them in the table: the variable is
    // a plain 32-bit number.
    const auto getValue = reinterpret_cast<NPError (*)(NPP, int32_t, void*)>(&Module::NPP_GetValue);
    const auto setValue = reinterpret_cast<NPError (*)(NPP, int32_t, void*)>(&Module::NPP_SetValue);
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    for (int32_t number : {-2, -1, INT32_MIN, 0x20000000, 0x40000000, INT32_MAX, 0, 500, 0x1000000B}) {
        for (NPP instance : {npp(), NPP(nullptr)}) {
            const char* const untouched = "untouched";
            const char* answer = untouched;
            EXPECT_EQ(NPERR_GENERIC_ERROR, getValue(instance, number, &answer))
                << number << (instance ? "" : " without instance");
            EXPECT_EQ(untouched, answer) << number;
        }
        int flag = 1;
        EXPECT_EQ(NPERR_NO_ERROR, setValue(npp(), number, &flag)) << number;
        EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, setValue(nullptr, number, &flag)) << number;
        EXPECT_EQ(1, flag);
    }
}

// A failure on the plug-in's side of a callback comes back as the
// callback's error answer, never as an exception in the browser.
TEST_F(NppCallbacks, PlugInFailuresStopAtTheCallback) {
    testFactory()->prepare = [](RecordingCore& c) { c.failRoot = true; };
    ASSERT_EQ(NPERR_NO_ERROR, newInstance());
    NPObject* object = nullptr;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(NPERR_GENERIC_ERROR, Module::NPP_GetValue(npp(), NPPVpluginScriptableNPObject, &object));
    EXPECT_EQ("no root\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, object);
}

}  // namespace
