#pragma once
// The plug-in core of one plug-in instance: the first one of the process
// sets up the log file, each builds its scriptable object (a
// qmkinstallpluginAPI) when the browser first asks, and each tests the page
// against the allowed sites whenever its window is attached. Everything else
// (page parameters, readiness, window bookkeeping) is FB::PluginCore's.
//
// Made for each instance through boost::make_shared (the scriptable object
// refers back to it weakly), by PluginFactory::newPluginCore. Main thread.
//
// Raises: handleWindowAttached, and so the window attachment, raises
// FB::script_error "File corrupted. Try re-installing the plugin." on a page
// of any other site, and the host's error when it finds no page window.
#include "PluginCore/PluginCore.h"

namespace FB {
class AttachedEvent;
class DetachedEvent;
class MouseDownEvent;
class MouseMoveEvent;
class MouseUpEvent;
class PluginWindow;
}  // namespace FB

class qmkinstallplugin : public FB::PluginCore {
public:
    // Process-wide start and end: at the start the Boost.Thread library is
    // kept loaded for good and the crash handlers go in; both stay.
    static void initProcess();
    static void finishProcess();

    qmkinstallplugin();
    // Drops the scriptable object and every script object the host keeps
    // for this instance.
    ~qmkinstallplugin() override;

    // Window events go to the handlers below; any other event, and any event
    // from a source that is not a window, is left for the next sink.
    bool receiveEvent(FB::PluginEvent* evt, FB::PluginEventSource* source) override;
    void onPluginReady(bool scheduled) override;
    // The scriptable object's update engine lets go of the page's functions
    // now, on the main thread, while the instance's host can still hand
    // them back to the browser; the destructor does the same for a core
    // that was never stopped. An installer still running reports nothing.
    void onInstanceStop() override;
    // A qmkinstallpluginAPI; boost::bad_weak_ptr when no shared pointer owns
    // this core.
    FB::JSAPIPtr buildRootScriptObject() override;
    // Always false: the plug-in is windowed whatever the page asks.
    bool windowlessRequested() override;

    virtual bool handleMouseDown(FB::MouseDownEvent* evt, FB::PluginWindow* window);
    virtual bool handleMouseUp(FB::MouseUpEvent* evt, FB::PluginWindow* window);
    virtual bool handleMouseMove(FB::MouseMoveEvent* evt, FB::PluginWindow* window);
    // The allowed-site test of the page's address.
    virtual bool handleWindowAttached(FB::AttachedEvent* evt, FB::PluginWindow* window);
    virtual bool handleWindowDetached(FB::DetachedEvent* evt, FB::PluginWindow* window);

private:
    void stopUpdates();
};
