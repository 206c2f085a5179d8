#pragma once
// A bound call to be run once on the browser's main thread, with its result
// kept for the thread that asked for it.
#include "ScriptingCore/Logging.h"

#include <boost/shared_ptr.hpp>

namespace FB {

class FunctorCall {
public:
    virtual ~FunctorCall() {}
    virtual void invoke() = 0;
};

// Owner: the object the call works on, held alive until the call object goes
// (posted calls); `bool` with an empty pointer when nothing needs holding
// (waited calls: the waiter keeps its object alive itself).
template <typename Functor, typename Owner>
class BoundFunctorCall : public FunctorCall {
protected:
    BoundFunctorCall(const boost::shared_ptr<Owner>& ref, const Functor& f) : keepAlive(ref), functor(f) {}

    // Released in reverse: the bound values, then the owner.
    boost::shared_ptr<Owner> keepAlive;
    Functor functor;
};

template <typename Functor, typename Owner, typename RT>
class FunctorCallImpl : public BoundFunctorCall<Functor, Owner> {
public:
    explicit FunctorCallImpl(const Functor& f) : FunctorCallImpl(boost::shared_ptr<Owner>(), f) {}
    FunctorCallImpl(const boost::shared_ptr<Owner>& ref, const Functor& f) : BoundFunctorCall<Functor, Owner>(ref, f) {}
    ~FunctorCallImpl() override {
        logTrace("FunctorCall", "Destroying FunctorCall object (non-void)", __FILE__, __LINE__,
                 __PRETTY_FUNCTION__);
    }

    void invoke() override { retVal = this->functor(); }
    // Valid once invoke() has returned normally.
    const RT& result() const { return retVal; }

private:
    RT retVal{};
};

template <typename Functor, typename Owner>
class FunctorCallImpl<Functor, Owner, void> : public BoundFunctorCall<Functor, Owner> {
public:
    explicit FunctorCallImpl(const Functor& f) : FunctorCallImpl(boost::shared_ptr<Owner>(), f) {}
    FunctorCallImpl(const boost::shared_ptr<Owner>& ref, const Functor& f) : BoundFunctorCall<Functor, Owner>(ref, f) {}
    ~FunctorCallImpl() override {
        logTrace("FunctorCall", "Destroying FunctorCall object (void)", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    }

    void invoke() override { this->functor(); }
};

}  // namespace FB
