// Signals and slots: delivery order, and that either side may die first —
// also in the middle of an emission — without leaving a dangling pointer
// (AddressSanitizer turns any use of a freed connection or receiver into a
// failure).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "talk/base/sigslot.h"

namespace {

using Log = std::vector<std::string>;

class Recorder : public sigslot::has_slots<> {
public:
    Recorder(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
    void OnZero() { log_->push_back(name_); }
    void OnOne(int a) { log_->push_back(name_ + ":" + std::to_string(a)); }
    void OnThree(int a, int b, const std::string& c) {
        log_->push_back(name_ + ":" + std::to_string(a) + "," + std::to_string(b) + "," + c);
    }
    virtual void OnVirtual() { log_->push_back(name_ + ":base"); }

protected:
    std::string name_;
    Log* log_;
};

class DerivedRecorder : public Recorder {
public:
    using Recorder::Recorder;
    void OnVirtual() override { log_->push_back(name_ + ":derived"); }
};

// On its call, destroys the receivers it was given (possibly itself).
class Killer : public sigslot::has_slots<> {
public:
    Killer(Log* log) : log_(log) {}
    void OnZero() {
        log_->push_back("killer");
        for (auto* victim : victims) *victim = nullptr;
        if (kill_self) delete this;
    }
    std::vector<std::unique_ptr<Recorder>*> victims;
    bool kill_self = false;

private:
    Log* log_;
};

TEST(Sigslot, EmitsInConnectionOrderWithArgumentsAndDuplicates) {
    Log log;
    sigslot::signal0<> nothing;
    nothing.Emit();  // no connections: nothing happens

    Recorder a("a", &log), b("b", &log);
    sigslot::signal1<int> one;
    one.Connect(&a, &Recorder::OnOne);
    one.Connect(&b, &Recorder::OnOne);
    one.Connect(&a, &Recorder::OnOne);  // the same pair twice: two connections
    one.Emit(7);
    EXPECT_EQ((Log{"a:7", "b:7", "a:7"}), log);

    log.clear();
    sigslot::signal3<int, int, const std::string&> three;
    three.Connect(&b, &Recorder::OnThree);
    three.Emit(1, 2, "x");
    EXPECT_EQ((Log{"b:1,2,x"}), log);
}

TEST(Sigslot, VirtualSlotsDispatchToTheDynamicType) {
    Log log;
    DerivedRecorder d("d", &log);
    sigslot::signal0<> sig;
    sig.Connect<Recorder>(&d, &Recorder::OnVirtual);
    sig.Emit();
    EXPECT_EQ((Log{"d:derived"}), log);
}

TEST(Sigslot, DyingReceiverLeavesEverySignalThatFedIt) {
    Log log;
    auto a = std::make_unique<Recorder>("a", &log);
    Recorder b("b", &log);
    sigslot::signal0<> s1;
    sigslot::signal1<int> s2;
    s1.Connect(a.get(), &Recorder::OnZero);
    s1.Connect(a.get(), &Recorder::OnZero);
    s1.Connect(&b, &Recorder::OnZero);
    s2.Connect(a.get(), &Recorder::OnOne);
    a.reset();
    s1.Emit();
    s2.Emit(1);
    EXPECT_EQ((Log{"b"}), log);
}

TEST(Sigslot, DyingSignalLeavesItsReceivers) {
    Log log;
    Recorder a("a", &log);
    sigslot::signal0<> kept;
    kept.Connect(&a, &Recorder::OnZero);
    {
        sigslot::signal0<> gone;
        gone.Connect(&a, &Recorder::OnZero);
    }
    // The receiver must not reach the dead signal when it dies, and the
    // surviving signal still works.
    kept.Emit();
    EXPECT_EQ((Log{"a"}), log);
}

TEST(Sigslot, ReceiversDestroyedDuringAnEmissionAreNotCalledAndNotTouched) {
    struct Case {
        const char* what;
        std::vector<int> victims;  // indexes of recorders after the killer
        bool kill_self;
        Log expected;
    };
    const Case cases[] = {
        {"the next receiver", {0}, false, {"killer", "r1", "r2"}},
        {"the next and a later one", {0, 2}, false, {"killer", "r1"}},
        {"itself", {}, true, {"killer", "r0", "r1", "r2"}},
        {"itself and the next", {0}, true, {"killer", "r1", "r2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        sigslot::signal0<> sig;
        auto* killer = new Killer(&log);
        std::unique_ptr<Recorder> rs[3];
        sig.Connect(killer, &Killer::OnZero);
        for (int i = 0; i < 3; ++i) {
            rs[i] = std::make_unique<Recorder>("r" + std::to_string(i), &log);
            sig.Connect(rs[i].get(), &Recorder::OnZero);
        }
        for (int v : c.victims) killer->victims.push_back(&rs[v]);
        killer->kill_self = c.kill_self;
        sig.Emit();
        EXPECT_EQ(c.expected, log);

        // Afterwards the dead are gone for good and the living still hear.
        log.clear();
        if (!c.kill_self) killer->victims.clear();
        sig.Emit();
        Log again;
        if (!c.kill_self) again.push_back("killer");
        for (int i = 0; i < 3; ++i)
            if (rs[i]) again.push_back("r" + std::to_string(i));
        EXPECT_EQ(again, log);
        if (!c.kill_self) delete killer;
    }
}

TEST(Sigslot, NestedEmissionWithADyingReceiverIsSafe) {
    Log log;
    sigslot::signal0<> outer, inner;
    auto victim = std::make_unique<Recorder>("victim", &log);

    struct Relay : sigslot::has_slots<> {
        sigslot::signal0<>* inner;
        std::unique_ptr<Recorder>* victim;
        void OnOuter() {
            inner->Emit();  // kills the victim while both emissions run
        }
        void OnInner() { victim->reset(); }
    } relay;
    relay.inner = &inner;
    relay.victim = &victim;

    outer.Connect(&relay, &Relay::OnOuter);
    outer.Connect(victim.get(), &Recorder::OnZero);
    inner.Connect(&relay, &Relay::OnInner);
    inner.Connect(victim.get(), &Recorder::OnZero);
    outer.Emit();
    EXPECT_TRUE(log.empty());
    outer.Emit();
    inner.Emit();
    EXPECT_TRUE(log.empty());
}

TEST(Sigslot, DisconnectingTheSignalDuringItsEmissionEndsItSafely) {
    Log log;
    sigslot::signal0<> sig;
    struct Cutter : sigslot::has_slots<> {
        sigslot::signal0<>* sig;
        Log* log;
        void OnZero() {
            log->push_back("cutter");
            sig->DisconnectAll();
        }
    } cutter;
    cutter.sig = &sig;
    cutter.log = &log;
    Recorder before("before", &log), after("after", &log);
    sig.Connect(&before, &Recorder::OnZero);
    sig.Connect(&cutter, &Cutter::OnZero);
    sig.Connect(&after, &Recorder::OnZero);
    sig.Emit();
    EXPECT_EQ((Log{"before", "cutter"}), log);

    log.clear();
    sig.Emit();
    EXPECT_TRUE(log.empty());
    sig.Connect(&after, &Recorder::OnZero);
    sig.Emit();
    EXPECT_EQ((Log{"after"}), log);
}

// A slot destroys the object that owns the signal: the emission ends there
// (also the outer one of a nested emission), touches no freed memory, and
// leaks none of the connections it had parked (LeakSanitizer watches).
TEST(Sigslot, AnOwnerDestroyedByItsOwnSlotEndsTheEmission) {
    struct Owner {
        sigslot::signal0<> fired;
    };
    struct Deleter : sigslot::has_slots<> {
        Owner* owner = nullptr;
        Log* log = nullptr;
        void OnZero() {
            log->push_back("deleter");
            delete owner;
        }
    };
    struct Reemitter : sigslot::has_slots<> {
        Owner* owner = nullptr;
        bool done = false;
        void OnZero() {
            if (done) return;
            done = true;
            owner->fired.Emit();
        }
    };
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "inside a nested emission" : "in a plain emission");
        Log log;
        Recorder before("before", &log), after("after", &log);
        Deleter deleter;
        Reemitter reemitter;
        Owner* owner = new Owner;
        deleter.owner = reemitter.owner = owner;
        deleter.log = &log;
        if (nested) owner->fired.Connect(&reemitter, &Reemitter::OnZero);
        owner->fired.Connect(&before, &Recorder::OnZero);
        owner->fired.Connect(&deleter, &Deleter::OnZero);
        owner->fired.Connect(&after, &Recorder::OnZero);
        owner->fired.Emit();
        EXPECT_EQ((Log{"before", "deleter"}), log);

        // The receivers no longer know the dead signal and hear others.
        log.clear();
        sigslot::signal0<> other;
        other.Connect(&after, &Recorder::OnZero);
        other.Emit();
        EXPECT_EQ((Log{"after"}), log);
    }
}

TEST(Sigslot, CopiesCarryTheirConnections) {
    Log log;
    Recorder a("a", &log);
    sigslot::signal1<int> sig;
    sig.Connect(&a, &Recorder::OnOne);

    auto copy = std::make_unique<Recorder>(a);  // fed by the same signal
    sigslot::signal1<int> sig_copy(sig);        // feeds the same receivers
    sig.Emit(1);
    sig_copy.Emit(2);
    EXPECT_EQ((Log{"a:1", "a:1", "a:2", "a:2"}), log);

    log.clear();
    copy.reset();
    sig.Emit(3);
    sig_copy.Emit(4);
    EXPECT_EQ((Log{"a:3", "a:4"}), log);
}

}  // namespace
