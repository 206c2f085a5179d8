#include "ScriptingCore/CrossThreadCall.h"

#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/ScriptError.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/weak_ptr.hpp>
#include <exception>
#include <memory>

namespace FB {

namespace {

// How often a waiter looks at the host's shutdown flag while it waits.
const boost::posix_time::milliseconds kShutdownCheckStep(10);

typedef boost::weak_ptr<CrossThreadCall> WaitedCallCell;

}  // namespace

CrossThreadCall::CrossThreadCall(const boost::shared_ptr<FunctorCall>& call)
    : functorCall(call), running(false), returned(false), abandoned(false) {}

CrossThreadCall::~CrossThreadCall() {}

bool CrossThreadCall::isMainThread(const BrowserHost& host) { return host.callerOnMainThread(); }

void CrossThreadCall::sendAndWait(const boost::shared_ptr<BrowserHost>& host,
                                  const boost::shared_ptr<FunctorCall>& call) {
    auto crossCall = boost::make_shared<CrossThreadCall>(call);
    // Ours until the queue takes it; freed here when the queue refuses or
    // raises.
    auto cell = std::make_unique<WaitedCallCell>(crossCall);
    // Queue before taking the call's own mutex: the shutdown flush runs calls
    // under the registry lock and then takes their mutex, so a waiter holding
    // its mutex while it queues (and so waits for the registry lock) would
    // deadlock against it.
    if (!host->queueOnMainThread(&CrossThreadCall::runWaitedCall, cell.get())) {
        throw script_error("Could not marshal to main thread");
    }
    cell.release();
    crossCall->waitUntilReturned(*host);
}

void CrossThreadCall::waitUntilReturned(const BrowserHost& host) {
    ScriptErrorPtr error;
    {
        boost::unique_lock<boost::mutex> lock(mutex);
        for (;;) {
            if (host.isShuttingDown()) {
                // A call the main thread has started may be using the
                // waiter's object or data on its stack: let it return first.
                // One not started yet never will be.
                while (running && !returned) condition.wait(lock);
                abandoned = true;
                throw script_error("Shutting down");
            }
            if (returned) break;
            // A relative wait, which boost measures on the monotonic clock: a
            // change of the wall clock cannot stretch it. The step bounds how
            // late shutdown is noticed.
            condition.timed_wait(lock, kShutdownCheckStep);
        }
        if (const ScriptErrorPtr* held = variant_detail::heldAs<ScriptErrorPtr>(errorResult)) error = *held;
    }
    if (error) throw script_error(error->what());
}

void CrossThreadCall::runWaitedCall(void* data) {
    std::unique_ptr<WaitedCallCell> cell(static_cast<WaitedCallCell*>(data));
    boost::shared_ptr<CrossThreadCall> call = cell->lock();
    if (!call) return;  // the waiter has given up
    {
        boost::lock_guard<boost::mutex> lock(call->mutex);
        if (call->abandoned) return;
        call->running = true;
    }

    // Whatever the call raises goes to the waiter as a script error: nothing
    // may unwind into the browser, and the waiter must always be woken.
    ScriptErrorPtr error;
    try {
        call->functorCall->invoke();
    } catch (const std::exception& e) {
        error = boost::make_shared<script_error>(e.what());
    } catch (...) {
        error = boost::make_shared<script_error>("Unknown exception");
    }
    {
        boost::lock_guard<boost::mutex> lock(call->mutex);
        if (error) call->errorResult = variant(error);
        call->returned = true;
    }
    call->condition.notify_one();
}

void CrossThreadCall::post(const boost::shared_ptr<BrowserHost>& host, const boost::shared_ptr<FunctorCall>& call) {
    // Refused or raised, the call goes at once, and with it the object it
    // keeps alive.
    auto crossCall = std::make_unique<CrossThreadCall>(call);
    if (host->queueOnMainThread(&CrossThreadCall::runPostedCall, crossCall.get())) crossCall.release();
}

void CrossThreadCall::runPostedCall(void* data) {
    std::unique_ptr<CrossThreadCall> call(static_cast<CrossThreadCall*>(data));
    try {
        call->functorCall->invoke();
    } catch (const script_error&) {
    } catch (const bad_variant_cast&) {
    }
    // Anything else passes on to the async call registry, which contains it.
}

}  // namespace FB
