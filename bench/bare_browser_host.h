#pragma once
// A browser host for benchmarks: no page, no main-thread call service and no
// streams. A benchmark overrides what it exercises.
#include "PluginCore/BrowserStream.h"
#include "ScriptingCore/BrowserHost.h"

class BareBrowserHost : public FB::BrowserHost {
public:
    const void* browserInstanceHandle() override { return this; }
    boost::shared_ptr<FB::DOM::Document> documentWrapper() override { return {}; }
    boost::shared_ptr<FB::DOM::Window> windowWrapper() override { return {}; }
    boost::shared_ptr<FB::DOM::Element> elementWrapper() override { return {}; }
    void evaluateScript(const std::string&) override {}
    using FB::BrowserHost::evaluateScript;
    void releaseDeferredObjects() override {}
    bool browserQueueCall(void (*)(void*), void*) override { return false; }
    FB::BrowserStreamPtr makeStream(const FB::BrowserStreamRequest&) override { return {}; }
    FB::BrowserStreamPtr _createUnsolicitedStream(const FB::BrowserStreamRequest&) const override { return {}; }
};
