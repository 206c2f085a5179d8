#pragma once
// Carries a bound call to the browser's main thread, from any thread.
//
// callAndWait runs the call inline on the main thread; elsewhere it queues it
// and blocks until the main thread has run it (handing back its result, or
// its error as an FB::script_error) or the host shuts down ("Shutting down").
// callLater always queues and never reports back.
//
// Reach these through BrowserHost::runOnMainThread and
// BrowserHost::runLaterOnMainThread, which hold the host lock around them.
#include "ScriptingCore/FunctorCall.h"
#include "ScriptingCore/Variant.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <type_traits>

namespace FB {

class BrowserHost;

class CrossThreadCall {
public:
    explicit CrossThreadCall(const boost::shared_ptr<FunctorCall>& call);
    virtual ~CrossThreadCall();
    CrossThreadCall(const CrossThreadCall&) = delete;
    CrossThreadCall& operator=(const CrossThreadCall&) = delete;

    template <typename Functor>
    static std::invoke_result_t<Functor&> callAndWait(const boost::shared_ptr<BrowserHost>& host,
                                                      Functor func) {
        typedef std::invoke_result_t<Functor&> RT;
        auto call = boost::make_shared<FunctorCallImpl<Functor, bool, RT>>(func);
        if (isMainThread(*host)) {
            // Inline: the call's own exceptions reach the caller unchanged.
            call->invoke();
        } else {
            sendAndWait(host, call);
        }
        if constexpr (!std::is_void_v<RT>) return call->result();
    }

    template <typename Owner, typename Functor>
    static void callLater(const boost::shared_ptr<BrowserHost>& host, const boost::shared_ptr<Owner>& keepAlive,
                          Functor func) {
        typedef std::invoke_result_t<Functor&> RT;
        post(host, boost::make_shared<FunctorCallImpl<Functor, Owner, RT>>(keepAlive, func));
    }

    // Main-thread halves, run from the host's async call registry.
    static void runWaitedCall(void* cell);
    static void runPostedCall(void* call);

private:
    static bool isMainThread(const BrowserHost& host);
    // Queues the call and blocks until it has run; raises FB::script_error
    // "Could not marshal to main thread", "Shutting down", or the text of the
    // error the call raised.
    static void sendAndWait(const boost::shared_ptr<BrowserHost>& host, const boost::shared_ptr<FunctorCall>& call);
    static void post(const boost::shared_ptr<BrowserHost>& host, const boost::shared_ptr<FunctorCall>& call);
    void waitUntilReturned(const BrowserHost& host);

    boost::shared_ptr<FunctorCall> functorCall;
    variant errorResult;  // holds a ScriptErrorPtr once the call has failed
    // Under `mutex`: the main thread has started the call (it may be using
    // what the waiter owns), has finished it, or finds the waiter gone.
    bool running;
    bool returned;
    bool abandoned;
    boost::condition_variable condition;
    boost::mutex mutex;
};

}  // namespace FB
