#pragma once
// FB::JSObject: an object of the page's script engine (a page function, the
// window, any value of object type) seen through the scriptable-object
// interface. Besides the JSAPI operations it knows the browser host of its
// instance (weakly), identifies the underlying browser object, and can call a
// method or write a property asynchronously from any thread: the work is
// queued to the browser's main thread.
//
// Abstract: a browser binding implements the member operations, isUsable and
// innerApi. Always owned by a boost::shared_ptr (the asynchronous operations
// keep the object alive through it until their queued call has run).
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "ScriptingCore/APITypes.h"
#include "ScriptingCore/JSAPI.h"

namespace FB {

class BrowserHost;

class JSObject : public JSAPI {
public:
    explicit JSObject(const boost::shared_ptr<BrowserHost>& host);
    ~JSObject() override;

    // Identity of the underlying browser object (the same listener twice) and
    // of the browser instance it belongs to; null here.
    virtual void* identityKey();
    virtual void* contextKey();

    // One page call delivering an event to many listeners; unsupported here.
    virtual bool canCallBatch();
    virtual void callBatch(const std::string& name, const VariantList& args,
                           const std::vector<JSObjectPtr>& functions,
                           const std::vector<JSObjectPtr>& objects);

    // Whether the object can still be called.
    virtual bool isUsable() = 0;

    // Any thread; returns before anything happens in the page and reports
    // nothing of the outcome. The page runs the call from a zero-delay timer:
    // the empty name calls the object itself as a function. Raises
    // std::runtime_error "Cannot invoke asynchronously" when the host is gone;
    // a host that is shutting down drops the call silently.
    virtual void callMethodAsync(const std::string& name, const VariantList& args);
    // The main-thread half of callMethodAsync: hands the call to the page's
    // call helper with a delay of 0.
    virtual void runQueuedCall(const VariantList& args, const std::string& name);
    // Any thread; the property is written on the main thread, as
    // callMethodAsync but without the page's timer.
    virtual void writePropertyAsync(const std::string& name, const variant& value);

    // The plug-in's own scriptable object behind this page object, when the
    // page object is one of ours handed out to the page; empty otherwise.
    virtual JSAPIPtr innerApi() = 0;

    // The host of the instance this page object belongs to, held weakly.
    const boost::weak_ptr<BrowserHost>& hostLink() const { return host; }

protected:
    boost::weak_ptr<BrowserHost> host;

private:
    JSObjectPtr ownPointer();
    // The host, locked once for both the test and the use.
    boost::shared_ptr<BrowserHost> hostForAsyncCall() const;
};

}  // namespace FB

// convertTo<JSObjectPtr> and the other script-object targets belong with the
// page object type.
#include "ScriptingCore/VariantObjectConversions.h"
