#pragma once
// FB::Npapi::NPObjectAPI: an object of the page (window, document, element,
// function, array, plain object) that the browser gave the plug-in as an
// NPObject, seen through FB::JSObject. Each operation becomes the matching
// browser call, with names as identifiers and values converted by the host;
// a browser refusal raises FB::script_error carrying the member name
// ("constructor" for construction). When the NPObject is one of the
// plug-in's own scriptable objects, operations go straight to the plug-in's
// FB::JSAPI behind it, without the browser.
//
// Always owned by a boost::shared_ptr. Holds one reference on its NPObject
// (a NULL one is never handed to the browser) and the host weakly; once the
// host is gone, every operation answers its default (callBatch raises).
//
// Any thread: off the browser's main thread an operation runs there through
// the host and waits for it (callBatch posts and returns); the page object
// may die on any thread, its NPObject is then released on the main thread.
#include "ScriptingCore/JSObject.h"
#include "npapi/Npapi.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace FB {
namespace Npapi {

class NpapiBrowserHost;

class NPObjectAPI : public JSObject {
public:
    // Raises std::bad_cast for one of the plug-in's own NPObjects whose
    // scriptable object is gone (nothing is then retained).
    NPObjectAPI(NPObject* object, const boost::shared_ptr<NpapiBrowserHost>& host);
    ~NPObjectAPI() override;

    NPObject* getNPObject() const { return npObject; }
    // std::bad_cast when the host is gone.
    boost::shared_ptr<NpapiBrowserHost> lockHost() const;

    void markInvalid() override;

    // Appends the page object's member names (the list is not cleared).
    void listMemberNames(std::vector<std::string>& names) override;
    using JSAPI::listMemberNames;
    std::size_t memberCount() override;
    bool methodExists(const std::string& name) override;
    using JSAPI::methodExists;
    bool propertyExists(const std::string& name) override;
    using JSAPI::propertyExists;
    bool indexExists(int index) override;
    variant readProperty(const std::string& name) override;
    using JSAPI::readProperty;
    void writeProperty(const std::string& name, const variant& value) override;
    using JSAPI::writeProperty;
    variant readIndex(int index) override;
    void writeIndex(int index, const variant& value) override;
    void deleteProperty(const std::string& name) override;
    using JSAPI::deleteProperty;
    void deleteIndex(int index) override;
    variant callMethod(const std::string& name, const VariantList& args) override;
    using JSAPI::callMethod;
    variant constructObject(const VariantList& args) override;

    void* identityKey() override { return npObject; }
    void* contextKey() override;
    bool canCallBatch() override { return true; }
    // Delivers one event to page functions (called as functions) and page
    // objects (their member named by the event) through the page call
    // helper. Raises FB::script_error "Error calling handlers" when the host
    // is gone, "Error calling handlers (delegate disappeared)" without a
    // helper.
    void callBatch(const std::string& name, const VariantList& args, const std::vector<JSObjectPtr>& functions,
                   const std::vector<JSObjectPtr>& objects) override;
    bool isUsable() override { return !browserHost.expired(); }
    // The plug-in's scriptable object behind this page object; empty for a
    // page object proper. std::bad_cast when it was one and has gone.
    JSAPIPtr innerApi() override;

private:
    typedef boost::shared_ptr<NpapiBrowserHost> HostPtr;
    typedef boost::shared_ptr<NPObjectAPI> SelfPtr;

    SelfPtr self();
    // The plug-in object behind this one, when it wraps one and it lives.
    JSAPIPtr liveOwnApi() const { return wrapsOwnApi ? ownApi.lock() : JSAPIPtr(); }
    // Runs op on the browser's main thread: at once when called there,
    // otherwise there through the host, waiting for its answer. op must own
    // what it uses (a waiter that gives up leaves it behind).
    template <typename Op>
    static auto onMainThread(const HostPtr& host, Op op) -> decltype(op());
    // One member operation on the main thread: ownOp(api) on the plug-in
    // object this one wraps (ownGone once it has gone), else
    // browserOp(*this, host); hostGone without a host.
    template <typename R, typename OwnOp, typename BrowserOp>
    R onPage(const R& hostGone, const R& ownGone, OwnOp ownOp, BrowserOp browserOp);
    // The browser calls, main thread only.
    NPIdentifier identifier(NpapiBrowserHost& host, const std::string& name) const;
    variant browserRead(NpapiBrowserHost& host, const std::string& name);
    void browserWrite(NpapiBrowserHost& host, const std::string& name, const variant& value);
    void browserDelete(NpapiBrowserHost& host, const std::string& name);
    // The browser's member names; false (and nothing) when it lists none.
    bool browserEnumerate(NpapiBrowserHost& host, std::vector<std::string>* names, std::size_t* count);
    variant browserCall(NpapiBrowserHost& host, const std::string& name, const VariantList& args);
    variant browserConstruct(NpapiBrowserHost& host, const VariantList& args);
    void callBatchHere(NpapiBrowserHost& host, const std::string& name, const VariantList& args,
                       const std::vector<JSObjectPtr>& functions, const std::vector<JSObjectPtr>& objects);

    boost::weak_ptr<NpapiBrowserHost> browserHost;
    NPObject* npObject;
    bool wrapsOwnApi;
    JSAPIWeakPtr ownApi;
};

}  // namespace Npapi
}  // namespace FB
