/*
 * RecordingCore records the events, parameters, readiness and stops that the binding delivers, and
 * each of its flags turns one hook into a thrown std::runtime_error. TestFactory is a single
 * process-wide object that getPluginFactory hands to the module. Its newPluginCore first checks
 * coreFailure, then builds a RecordingCore, runs prepare on it and keeps a weak reference in
 * lastCore. Tests set the factory's fields before NPP_New, and reset() clears them between tests.
 */
#pragma once
// A factory of the test's own in place of the application's, for the tests
// that drive instances through the NPP callbacks: its plug-in core records
// what the binding does to it, and each hook can be made to fail. Include it
// in exactly one file of a test program: it defines getPluginFactory.
#include "NpapiCore/NppInstanceData.h"
#include "PluginCore/BrowserStreamRequest.h"
#include "PluginCore/FactoryBase.h"
#include "PluginCore/PluginCore.h"
#include "PluginCore/PluginEvent.h"
#include "PluginCore/PluginEvents/AttachedEvent.h"
#include "PluginCore/PluginEvents/WindowEvents.h"
#include "ScriptingCore/JSAPIAuto.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

namespace npptest {

class RecordingCore : public FB::PluginCore {
public:
    // Four window events are named in events; any other event goes unrecorded. The method always
    // returns false.
    bool receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource*) override {
        if (dynamic_cast<FB::AttachedEvent*>(evt)) events.push_back("attached");
        else if (dynamic_cast<FB::DetachedEvent*>(evt)) events.push_back("detached");
        else if (dynamic_cast<FB::ResizedEvent*>(evt)) events.push_back("resized");
        else if (dynamic_cast<FB::ClipChangedEvent*>(evt)) events.push_back("clip");
        // Throws only after recording, so a refused attach still appears in events.
        if (dynamic_cast<FB::AttachedEvent*>(evt) && failAttach) throw std::runtime_error("attach refused");
        return false;
    }
    FB::JSAPIPtr buildRootScriptObject() override {
        // Throws before any object is made, so no root is built.
        if (failRoot) throw std::runtime_error("no root");
        auto api = boost::make_shared<FB::JSAPIAuto>("TestRoot");
        api->defineMethod("getVersion", [](const FB::VariantList&) { return FB::variant(std::string("2.2.42.5")); });
        return api;
    }
    void setParams(const FB::VariantMap& given) override {
        // Throws before the base call, so nothing is stored and lastParams keeps its earlier
        // value.
        if (failParams) throw std::runtime_error("params refused");
        FB::PluginCore::setParams(given);
        lastParams = given;
    }
    bool setReady() override {
        ++readyCalls;
        // Counts every call, including ones whose base call reports false.
        return FB::PluginCore::setReady();
    }
    // Takes browser-started streams when a sink is set.
    void offerUnsolicitedStream(FB::BrowserStreamRequest& request) override {
        // Without a sink the request is left as given, so the stream stays unaccepted.
        if (!streamSink) return;
        request.acceptedByPlugin = true;
        request.eventSink = streamSink;
    }
    void onInstanceStop() override {
        // Counted before the throw, so a failed stop still counts.
        ++stops;
        if (failStop) throw std::runtime_error("stop failed");
    }

    std::vector<std::string> events;
    FB::VariantMap lastParams;
    boost::shared_ptr<FB::PluginEventSink> streamSink;
    int readyCalls = 0;
    int stops = 0;
    bool failAttach = false, failRoot = false, failParams = false, failStop = false;
};

struct TestFactory : FB::FactoryBase {
    // How newPluginCore fails, if at all.
    enum class CoreFailure { none, createError, badAlloc, runtimeError };
    CoreFailure coreFailure = CoreFailure::none;
    bool noPlugin = false;
    // Applied to each new core before the binding gets it.
    std::function<void(RecordingCore&)> prepare;
    // Weak, so tests can watch the core go away without keeping it alive.
    boost::weak_ptr<RecordingCore> lastCore;

    boost::shared_ptr<FB::PluginCore> newPluginCore(const std::string&) override;
    boost::shared_ptr<FB::Npapi::NpapiPlugin> makeNpapiPlugin(const boost::shared_ptr<FB::Npapi::NpapiBrowserHost>& host,
                                                              const std::string& mimeType) override {
        // An empty pointer stands for a plug-in that could not be made.
        if (noPlugin) return boost::shared_ptr<FB::Npapi::NpapiPlugin>();
        return FB::FactoryBase::makeNpapiPlugin(host, mimeType);
    }
    // lastCore is left as it is; only the failure settings and prepare are cleared.
    void reset() {
        coreFailure = CoreFailure::none;
        noPlugin = false;
        prepare = nullptr;
    }
};

inline boost::shared_ptr<TestFactory>& testFactory() {
    // Built on first use and shared by every test of the process.
    static boost::shared_ptr<TestFactory> made = boost::make_shared<TestFactory>();
    return made;
}

inline boost::shared_ptr<FB::PluginCore> TestFactory::newPluginCore(const std::string&) {
    // Each failure throws its own type, and each message is the text the tests expect on standard
    // output.
    switch (coreFailure) {
        case CoreFailure::createError: throw FB::Npapi::PluginCreateError("browser too old");
        case CoreFailure::badAlloc: throw std::bad_alloc();
        case CoreFailure::runtimeError: throw std::runtime_error("no core today");
        case CoreFailure::none: break;
    }
    auto core = boost::make_shared<RecordingCore>();
    // Applied before the core is returned, so its fail flags are set before the binding calls any
    // hook.
    if (prepare) prepare(*core);
    lastCore = core;
    return core;
}

}  // namespace npptest

// Because this is a definition, only one file of a test program may include the header.
boost::shared_ptr<FB::FactoryBase> getPluginFactory() { return npptest::testFactory(); }
