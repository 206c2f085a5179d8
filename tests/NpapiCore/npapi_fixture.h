#pragma once
// The binding in the fake browser: a module and an instance's host over the
// browser's table, a scriptable object of the plug-in's to hand to the page,
// and the checks every test ends with (see FakeNpapiBrowser).
#include "NpapiCore/NPJavascriptObject.h"
#include "NpapiCore/NPObjectAPI.h"
#include "NpapiCore/NpapiBrowserHost.h"
#include "ScriptingCore/JSAPIAuto.h"
#include "ScriptingCore/ScriptError.h"
#include "support/fake_npapi_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>

namespace npapitest {

// A scriptable object of the plug-in, as the application registers its
// members: "getVersion", "echo", methods that fail in each way the bridge
// tells apart, a property "count", and whatever a test adds.
class PluginScriptable : public FB::JSAPIAuto {
public:
    PluginScriptable() : FB::JSAPIAuto("PluginScriptable") {
        defineMethod("getVersion", [](const FB::VariantList&) { return FB::variant(std::string("2.2.42.5")); });
        defineMethod("echo", [](const FB::VariantList& args) { return args.empty() ? FB::variant() : args[0]; });
        defineMethod("failScript", [](const FB::VariantList&) -> FB::variant { throw FB::script_error("it broke"); });
        // A result no page value can hold.
        defineMethod("failCast", [](const FB::VariantList&) { return FB::variant(5LL, true); });
        defineMethod("failOther", [](const FB::VariantList&) -> FB::variant { throw std::runtime_error("boom"); });
        FB::PropertyAccessors count;
        count.get = [this]() { return FB::variant(counter); };
        count.set = [this](const FB::variant& value) { counter = value.convertTo<int>(); };
        defineProperty("count", count);
    }
    int counter = 3;
};

class NpapiTest : public ::testing::Test {
protected:
    // version/size of the browser's table.
    explicit NpapiTest(uint16_t version = 27, uint16_t size = fakenp::kBrowserTableSize) : browser(version, size) {}

    void SetUp() override {
        module = boost::make_shared<FB::Npapi::NpapiPluginModule>();
        module->takeBrowserFuncTable(browserTable());
        host = boost::make_shared<FB::Npapi::NpapiBrowserHost>(module, npp());
        host->adoptBrowserFuncs(module->browserFuncTable());
    }

    // A new instance host on the page as the browser now offers it.
    void restartHost() {
        host->shutDownHost();
        host.reset();
        SetUp();
    }

    // Whatever a test still holds must be gone before this runs (drop it in
    // the test body or keep it in members reset by finish()).
    void TearDown() override {
        if (host) host->shutDownHost();
        dropPluginSide();
        host.reset();
        module.reset();
        browser.tearDownPage();
        EXPECT_THAT(browser.leftovers(), ::testing::IsEmpty());
    }

    // Members a test fixture adds that hold plug-in objects.
    virtual void dropPluginSide() {}

    const NPNetscapeFuncs* browserTable() { return static_cast<const NPNetscapeFuncs*>(browser.table()); }
    NPP npp() { return static_cast<NPP>(browser.npp()); }
    NPObject* npObject(void* obj) { return static_cast<NPObject*>(obj); }

    // A page object of the host over a browser object.
    boost::shared_ptr<FB::Npapi::NPObjectAPI> pageObject(void* obj) {
        return boost::make_shared<FB::Npapi::NPObjectAPI>(npObject(obj), host);
    }

    fakenp::FakeNpapiBrowser browser;
    FB::Npapi::NpapiPluginModulePtr module;
    FB::Npapi::NpapiBrowserHostPtr host;
};

}  // namespace npapitest
