#pragma once
// The per-instance plug-in object, browser-neutral: one for each plug-in
// element on a page. It keeps the page's <param> values (those named "on..."
// resolved to page functions through the page window), the browser host of
// its instance, the window it observes and the root scriptable object the
// page sees, and schedules the page's "onload" function once the instance is
// ready.
//
// The application derives its plug-in class from it, supplying the event map
// (receiveEvent) and the root scriptable object; the browser binding owns the
// core and drives it in this order: bindHost, setPlatform, setPluginFilePath,
// setParams, windowlessRequested, setReady; later SetWindow, rootScriptObject
// and offerUnsolicitedStream as the browser asks; at the end ClearWindow,
// onInstanceStop, destruction.
//
// Always owned by a boost::shared_ptr (SetWindow attaches the core to the
// window through its shared ownership). Main thread only; no lock of its own.
#include <string>

#include <boost/logic/tribool.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "PluginCore/PluginEventSink.h"
#include "ScriptingCore/APITypes.h"
#include "ScriptingCore/Variant.h"

namespace FB {

class BrowserHost;
class PluginWindow;
struct BrowserStreamRequest;

class PluginCore : public PluginEventSink {
public:
    PluginCore();
    // Shuts the bound host down first.
    virtual ~PluginCore();

    bool receiveEvent(PluginEvent* evt, PluginEventSource* source) override = 0;

    // Replaces any host bound before. setParams (for "on..." names) and
    // setReady need one.
    virtual void bindHost(const boost::shared_ptr<BrowserHost>& host);
    // Null when no window is set.
    virtual PluginWindow* currentWindow();
    virtual void setAuxFlag(bool flag);
    virtual bool auxFlag();

    // Observes the window (not owned, not null): clears a different window
    // first, then attaches to the new one, which sends AttachedEvent at once.
    virtual void SetWindow(PluginWindow* window);
    // Detaches from the window, if any (DetachedEvent), and forgets it.
    virtual void ClearWindow();

    // When the page gave an "onload" naming one of its functions: installs
    // the page call helper and has that function called 250 ms later with
    // the root scriptable object. Answers whether the call was scheduled,
    // after telling onPluginReady; raises nothing.
    virtual bool setReady();
    // Hooks for the application; nothing here.
    virtual void onPluginReady(bool scheduled);
    virtual void onInstanceStop();

    // The application makes its root scriptable object.
    virtual JSAPIPtr buildRootScriptObject() = 0;
    // Built on first use and kept; an empty result is not kept.
    virtual JSAPIPtr rootScriptObject();

    // The <param> "windowless" as a truth value (false when absent or not
    // convertible), read again on every call.
    virtual bool windowlessRequested();

    virtual void setPluginFilePath(const std::string& path);
    // Stores every value under its name. A name starting with "on" names a
    // page function: its value becomes that function of the page window (null
    // when the window has no such member, the text as given when the page
    // cannot be read).
    virtual void setParams(const VariantMap& params);
    // The stored value as text; empty for an absent name. FB::bad_variant_cast
    // when the value has no text form.
    virtual boost::optional<std::string> paramText(const std::string& name);
    // A copy of the stored value; nothing held for an absent name.
    virtual variant paramValue(const std::string& name);

    // A stream the browser opened by itself: a plug-in class accepts it by
    // setting the request's acceptance flag and its sink or callback. Here it
    // is not accepted.
    virtual void offerUnsolicitedStream(BrowserStreamRequest& request);

    virtual boost::shared_ptr<BrowserHost> browserHost();

    // The platform names the binding runs under ("X11", "NPAPI"), kept
    // process-wide.
    static void setPlatform(const std::string& os, const std::string& browser);

protected:
    // Declared in the order they are given up at destruction, last first.
    boost::shared_ptr<BrowserHost> host;
    std::string pluginFilePath;
    VariantMap params;
    PluginWindow* window = nullptr;
    JSAPIPtr rootObject;
    boost::logic::tribool windowlessChoice;
    bool aux = false;
};

typedef boost::shared_ptr<PluginCore> PluginCorePtr;

}  // namespace FB
