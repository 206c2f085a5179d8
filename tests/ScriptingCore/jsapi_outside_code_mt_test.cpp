// Code outside a scriptable object runs while no lock of that object is
// held: its registered methods, getters and setters, page objects asked for
// their keys or called with an event, and page objects or callables that the
// object lets go (their destructors may call anything). Each such code here
// looks, from another thread, whether the object's locks are free; held
// ones would let two objects that call each other from two threads wait for
// each other for ever.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ScriptingCore/JSAPIAuto.h"
#include "fake_page_object.h"

namespace {

using FB::variant;

class Watched : public FB::JSAPIAuto {
public:
    Watched() : FB::JSAPIAuto("watched") {}

    // Whether another thread could take every lock of this object now.
    bool locksFree() {
        bool free = true;
        std::thread other([&] {
            for (boost::recursive_mutex* mutex : {&eventMutex, &proxyMutex, &zoneMutex}) {
                if (mutex->try_lock()) {
                    mutex->unlock();
                } else {
                    free = false;
                }
            }
        });
        other.join();
        return free;
    }
};

// What each look saw: true where the watched object's locks were free.
struct Looks {
    Watched* watched = nullptr;  // none: nothing is looked at
    std::vector<bool> seen;
    void look() {
        if (watched) seen.push_back(watched->locksFree());
    }
};

// A page object that looks when it is asked for its keys, called, or
// destroyed.
class LookingPage : public testsupport::FakePageObject {
public:
    LookingPage(Looks& looks, void* identity) : looks(looks), identity(identity) {}
    ~LookingPage() override { looks.look(); }

    void* identityKey() override {
        looks.look();
        return identity;
    }
    void* contextKey() override {
        looks.look();
        return nullptr;
    }
    void callMethodAsync(const std::string&, const FB::VariantList&) override { looks.look(); }

private:
    Looks& looks;
    void* const identity;
};

struct OutsideCode {
    const char* what;
    // Runs the outside code, at least once, through the watched object.
    std::function<void(Watched&, Looks&)> run;
};

FB::JSObjectPtr page(Looks& looks, void* identity = nullptr) {
    return boost::make_shared<LookingPage>(looks, identity);
}

FB::MethodCall looking(Looks& looks) {
    return [&looks](const FB::VariantList&) {
        looks.look();
        return variant();
    };
}

// A callable whose only reference to a page object goes with it.
FB::MethodCall holding(Looks& looks) {
    const FB::JSObjectPtr held = page(looks);
    return [held](const FB::VariantList&) { return variant(); };
}

FB::PropertyAccessors lookingProperty(Looks& looks) {
    return FB::PropertyAccessors{[&looks] {
                                     looks.look();
                                     return variant(1);
                                 },
                                 [&looks](const variant&) { looks.look(); }};
}

FB::PropertyAccessors holdingProperty(Looks& looks) {
    const FB::JSObjectPtr held = page(looks);
    return FB::PropertyAccessors{[held] { return variant(); }, [held](const variant&) {}};
}

const std::vector<OutsideCode> outsideCode = {
    {"a method called by name",
     [](Watched& o, Looks& l) {
         o.defineMethod("m", looking(l));
         o.callMethod("m", {});
     }},
    {"a method called through its method object",
     [](Watched& o, Looks& l) {
         o.defineMethod("m", looking(l));
         o.methodObject(std::string("m"))->callMethod("", {});
     }},
    {"a getter",
     [](Watched& o, Looks& l) {
         o.defineProperty("p", lookingProperty(l));
         o.readProperty("p");
     }},
    {"a setter",
     [](Watched& o, Looks& l) {
         o.defineProperty("p", lookingProperty(l));
         o.writeProperty("p", variant(2));
     }},
    {"a listener's keys, and the listener let go when removed",
     [](Watched& o, Looks& l) {
         o.addEventListener("ev", page(l, &l));
         o.removeEventListener("ev", page(l, &l));  // the same listener by identity
     }},
    {"an event object's keys",
     [](Watched& o, Looks& l) {
         const FB::JSObjectPtr object = page(l);
         o.attachEventObject(object);
         o.detachEventObject(object);
     }},
    {"listeners, event objects and the attribute named like the event, raised to",
     [](Watched& o, Looks& l) {
         const FB::JSObjectPtr listener = page(l);
         const FB::JSObjectPtr object = page(l);
         o.addEventListener("ev", listener);
         o.attachEventObject(object);
         o.setAttribute("ev", variant(page(l)));
         o.raiseEvent("ev", {});
         o.raiseEventObject("ev", FB::VariantList());
     }},
    {"a page object in an attribute, let go by setAttribute",
     [](Watched& o, Looks& l) {
         o.setAttribute("a", variant(page(l)));
         o.setAttribute("a", variant(1));
     }},
    {"a page object in an attribute, let go by a script write",
     [](Watched& o, Looks& l) {
         o.writeProperty("a", variant(page(l)));
         o.writeProperty("a", variant(1));
     }},
    {"a page object in an attribute, let go by undefineAttribute",
     [](Watched& o, Looks& l) {
         o.defineAttribute("a", variant(page(l)), false);
         o.undefineAttribute("a");
     }},
    {"a page object in an attribute, let go by a script delete",
     [](Watched& o, Looks& l) {
         o.setAttribute("a", variant(page(l)));
         o.deleteProperty("a");
     }},
    {"page objects at an index, let go by a script write and delete",
     [](Watched& o, Looks& l) {
         o.writeIndex(3, variant(page(l)));
         o.writeIndex(3, variant(page(l)));
         o.deleteIndex(3);
     }},
    {"a method's callable, let go when replaced or dropped",
     [](Watched& o, Looks& l) {
         o.defineMethod("m", holding(l));
         o.defineMethod("m", holding(l));
         o.undefineMethod("m");
     }},
    {"a property's accessors, let go when replaced or dropped",
     [](Watched& o, Looks& l) {
         o.defineProperty("p", holdingProperty(l));
         o.defineProperty("p", holdingProperty(l));
         o.undefineProperty("p");
     }},
};

TEST(JSAPIOutsideCode, RunsWithNoLockOfTheObjectHeld) {
    for (const OutsideCode& code : outsideCode) {
        Looks looks;
        auto watched = boost::make_shared<Watched>();
        looks.watched = watched.get();
        code.run(*watched, looks);
        looks.watched = nullptr;  // what the object lets go when it ends is not looked at
        ASSERT_FALSE(looks.seen.empty()) << code.what << ": the outside code never ran";
        for (std::size_t i = 0; i < looks.seen.size(); ++i) {
            EXPECT_TRUE(looks.seen[i]) << code.what << ": a lock was held at look " << i;
        }
    }
}

}  // namespace
