// Script events: listener registration, delivery to listeners and event
// objects (batched or one by one, grouped by context), the event object, the
// attribute named like an event, and forwarding to proxies.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "ScriptingCore/JSAPIAuto.h"
#include "event_page_object.h"

namespace {

using FB::variant;
using FB::VariantList;
using FB::VariantMap;
using testsupport::EventJournal;
using testsupport::EventPageObject;
using testsupport::EventPagePtr;
typedef std::vector<std::string> Entries;

// Context keys in ascending order.
char contexts[3];
// Listeners are grouped by these context keys. contexts[0] lies below contexts[1] in the array, so
// first compares below second, and a group keyed by second is delivered after the group keyed by
// first.
void* const first = &contexts[0];
void* const second = &contexts[1];

// Exposes the protected proxy list so a test can check which proxies a raise kept.
class Source : public FB::JSAPIAuto {
public:
    Source() : FB::JSAPIAuto("source") {}
    std::vector<FB::JSAPIWeakPtr> proxyList() {
        // The list is copied out under proxyMutex, so the caller holds no lock once this returns.
        boost::recursive_mutex::scoped_lock lock(proxyMutex);
        return proxies;
    }
};

// Each test gets a fresh journal and a source named "A" in it. Deliveries are recorded as text
// lines, and take() hands them over in order.
struct Events : ::testing::Test {
    EventJournal journal;
    boost::shared_ptr<Source> source = named("A");

    // Naming the object in the journal makes arguments that hold it print as the label, such as
    // "A" or "P", rather than an address.
    boost::shared_ptr<Source> named(const std::string& label) {
        auto object = boost::make_shared<Source>();
        journal.name(object.get(), label);
        return object;
    }
    EventPagePtr page(const std::string& label, void* context = first) {
        return EventPageObject::make(journal, label, context);
    }
    // Event objects ordered by address, as delivery walks them.
    std::vector<EventPagePtr> byAddress(std::vector<EventPagePtr> pages) {
        // std::less<void*> gives a total order even for unrelated pointers, so the order matches
        // the address order that delivery follows.
        std::sort(pages.begin(), pages.end(), [](const EventPagePtr& a, const EventPagePtr& b) {
            return std::less<void*>()(a.get(), b.get());
        });
        return pages;
    }
};

TEST_F(Events, OneListenerPerIdentityAndName) {
    const EventPagePtr f = page("f");
    const EventPagePtr sameIdentity = page("g");
    // Giving g f's identity makes the registry treat the two as one listener, so adding g for
    // "onload" adds nothing.
    sameIdentity->identity = f.get();
    source->addEventListener("onload", f);
    source->addEventListener("onload", f);
    source->addEventListener("onload", sameIdentity);
    source->addEventListener("onother", f);
    source->raiseEvent("onload", {1});
    source->raiseEvent("onother", {2});
    EXPECT_EQ((Entries{"f async (1)", "f async (2)"}), journal.take());

    // Removing a listener that was never added changes nothing. Removing g by f's identity drops f
    // from "onload" only, and "onother" still reaches f.
    source->removeEventListener("onload", page("never added"));
    source->removeEventListener("onload", sameIdentity);  // the same listener
    source->raiseEvent("onload", {1});
    source->raiseEvent("onother", {2});
    EXPECT_EQ((Entries{"f async (2)"}), journal.take());

    // A pointer to member lets one body check that both registration calls reject a null listener.
    typedef void (FB::JSAPIImpl::*Registration)(const std::string&, const FB::JSObjectPtr&);
    for (Registration operation : {Registration(&FB::JSAPIImpl::addEventListener),
                                   Registration(&FB::JSAPIImpl::removeEventListener)}) {
        // A null JSObjectPtr must throw invalid_arguments with the text "Invalid Arguments".
        // Returning normally counts as a failure.
        try {
            (source.get()->*operation)(std::string("onload"), FB::JSObjectPtr());
            ADD_FAILURE() << "a null listener was taken";
        } catch (const FB::invalid_arguments& error) {
            EXPECT_STREQ("Invalid Arguments", error.what());
        }
    }
}

// L1 is not usable, so L2 is the first usable listener. Because it batches, it gets one call
// carrying the usable listeners [L2 L3] and the event objects [E1], and none of them is called on
// its own.
TEST_F(Events, FirstUsableListenerThatBatchesTakesItsGroup) {
    const EventPagePtr stale = page("L1"), batching = page("L2"), plain = page("L3"), object = page("E1");
    stale->usable = false;
    batching->batches = true;
    for (const EventPagePtr& listener : {stale, batching, plain}) source->addEventListener("ev", listener);
    source->attachEventObject(object);
    source->raiseEvent("ev", {1});
    EXPECT_EQ((Entries{"L2 batch ev(1) [L2 L3] [E1]"}), journal.take());
}

// The first usable listener, L1, cannot batch, so every usable one is called separately and L3 is
// skipped. K1's group, keyed by second, follows the first group despite being registered earlier.
// M1 listens to another name and is not called. Event objects come last.
TEST_F(Events, ListenersOneByOneWhenTheFirstCannotBatch) {
    const EventPagePtr later = page("K1", second);
    source->addEventListener("ev", later);  // registered first, but its group comes second
    const EventPagePtr plain = page("L1"), batching = page("L2"), stale = page("L3"), object = page("E1");
    batching->batches = true;
    stale->usable = false;
    for (const EventPagePtr& listener : {plain, batching, stale}) source->addEventListener("ev", listener);
    source->addEventListener("other", page("M1"));
    source->attachEventObject(object);
    source->raiseEvent("ev", {1, "x"});
    EXPECT_EQ((Entries{"L1 async (1,x)", "L2 async (1,x)", "K1 async (1,x)", "E1 async ev(1,x)"}), journal.take());
}

// Walking by address: a cannot batch and is called alone. b batches and takes itself and c, with
// an empty listener list. d is unusable and is left out.
TEST_F(Events, EventObjectsOnTheirOwnAndInABatch) {
    const std::vector<EventPagePtr> objects = byAddress({page("a"), page("b"), page("c"), page("d")});
    objects[1]->batches = true;
    objects[3]->usable = false;
    for (const EventPagePtr& object : objects) source->attachEventObject(object);
    source->detachEventObject(page("never attached"));
    source->raiseEvent("ev", {});
    // The batch does not reach the object already called on its own.
    const std::string a = objects[0]->label, b = objects[1]->label, c = objects[2]->label;
    EXPECT_EQ((Entries{a + " async ev()", b + " batch ev() [] [" + b + " " + c + "]"}), journal.take());

    // With b detached, no remaining object batches, so a and c are each called on their own.
    source->detachEventObject(objects[1]);
    source->raiseEvent("ev", {});
    EXPECT_EQ((Entries{a + " async ev()", c + " async ev()"}), journal.take());
}

// Page objects marked failing do not stop delivery to the others, and raising does not throw. The
// attribute's function H is called after the listeners and event objects.
TEST_F(Events, AFailingPageObjectStopsNobody) {
    const EventPagePtr failing = page("F"), listener = page("L"), failingObject = page("G"), object = page("E");
    failing->failing = true;
    failingObject->failing = true;
    source->addEventListener("ev", failing);
    source->addEventListener("ev", listener);
    source->attachEventObject(failingObject);
    source->attachEventObject(object);
    source->setAttribute("ev", variant(FB::JSObjectPtr(page("H"))));

    EXPECT_NO_THROW(source->raiseEvent("ev", {1}));
    EXPECT_EQ((Entries{"L async (1)", "E async ev(1)", "H async (1)"}), journal.take());
    EXPECT_NO_THROW(source->raiseEventObject("ev", VariantList{1}));
    EXPECT_EQ((Entries{"L async (event(ev from A))", "E async ev(event(ev from A))", "H async (event(ev from A))"}),
              journal.take());

    // A failing batch is passed over too.
    failing->batches = true;
    // F is now the first usable listener and it batches, so its batch would cover L and the event
    // objects. That batch fails, none of them gets a separate call, and only H is reached.
    EXPECT_NO_THROW(source->raiseEvent("ev", {1}));
    EXPECT_EQ((Entries{"H async (1)"}), journal.take());
}

// Raising an event object ignores batching: each usable listener in every context group is called
// alone, then each event object. The unusable L2 is skipped.
TEST_F(Events, EventObjectsGoToEveryListenerAndEventObject) {
    const EventPagePtr batching = page("L1"), stale = page("L2"), other = page("K", second), object = page("E");
    batching->batches = true;  // not consulted
    stale->usable = false;
    for (const EventPagePtr& listener : {batching, stale, other}) source->addEventListener("ev", listener);
    source->attachEventObject(object);
    source->raiseEventObject("ev", VariantMap{{"k", 1}});
    EXPECT_EQ((Entries{"L1 async (event(ev from A))", "K async (event(ev from A))", "E async ev(event(ev from A))"}),
              journal.take());
}

// Fixed keys win over caller members: "type" becomes "N" despite 1, and "arguments" becomes the
// list [3]. Extra keys such as K are kept. That gives 9 keys in all: type, namespaceURI, K,
// eventPhase, bubbles, cancelable, target, currentTarget, arguments.
TEST_F(Events, TheEventObject) {
    const VariantMap members{{"type", 1}, {"K", 2}, {"arguments", "x"}};
    const VariantMap event = FB::JSAPIImpl::buildEventObject(source, "N", members, VariantList{3});
    EXPECT_EQ(9u, event.size());
    EXPECT_EQ("N", event.at("type").heldValue<std::string>());
    EXPECT_EQ("N", event.at("namespaceURI").heldValue<std::string>());
    EXPECT_EQ(2, event.at("K").heldValue<int>());
    EXPECT_EQ(2, event.at("eventPhase").heldValue<int>());
    EXPECT_FALSE(event.at("bubbles").heldValue<bool>());
    EXPECT_FALSE(event.at("cancelable").heldValue<bool>());
    EXPECT_EQ(FB::JSAPIPtr(source), event.at("target").heldValue<FB::JSAPIPtr>());
    EXPECT_EQ(FB::JSAPIPtr(source), event.at("currentTarget").heldValue<FB::JSAPIPtr>());
    EXPECT_EQ("[3]", journal.describe(event.at("arguments")));

    // A null source yields null target and currentTarget, not a missing key.
    const VariantMap anonymous = FB::JSAPIImpl::buildEventObject(FB::JSAPIPtr(), "N", VariantList());
    EXPECT_TRUE(anonymous.at("target").holdsNull());
    EXPECT_TRUE(anonymous.at("currentTarget").holdsNull());
}

// An attribute holding a function is called after the listeners. The "onpong" attribute holds a
// string, so it calls nothing.
TEST_F(Events, AttributeNamedLikeTheEvent) {
    source->addEventListener("onping", page("L"));
    source->setAttribute("onping", variant(FB::JSObjectPtr(page("H"))));
    source->setAttribute("onpong", variant("not a function"));
    source->raiseEvent("onping", {1});
    source->raiseEvent("onpong", {1});
    EXPECT_EQ((Entries{"L async (1)", "H async (1)"}), journal.take());

    // Invalid: nothing for plain events; event objects still reach the
    // attribute's function.
    source->markInvalid();
    source->raiseEvent("onping", {1});
    source->raiseEventObject("onping", VariantList{1});
    EXPECT_EQ((Entries{"H async (event(onping from A))"}), journal.take());
}

// The proxy's listeners get the event first, with every argument equal to the source replaced by
// the proxy, including inside lists and maps. The source's own listeners follow with the arguments
// unchanged.
TEST_F(Events, ProxiesReceiveTheEventInTheSourcesStead) {
    auto proxy = named("P");
    auto expired = named("X");
    source->attachProxy(proxy);
    source->attachProxy(expired);
    expired.reset();
    source->addEventListener("ev", page("LA"));
    proxy->addEventListener("ev", page("LP"));

    const VariantList args{source, VariantList{source, 1}, VariantMap{{"k", source}}, "s"};
    source->raiseEvent("ev", args);
    EXPECT_EQ((Entries{"LP async (P,[P,1],{k:P},s)", "LA async (A,[A,1],{k:A},s)"}), journal.take());
    EXPECT_EQ(1u, source->proxyList().size());  // the expired proxy is gone

    // Raised as an event object, the proxy's copy names P as its target and A's copy names A.
    source->raiseEventObject("ev", VariantMap{{"who", source}}, VariantList{source});
    EXPECT_EQ((Entries{"LP async (event(ev from P))", "LA async (event(ev from A))"}), journal.take());
}

// Each object forwards to the other, yet each listener gets each raise once, and the raiser's
// proxy is served before the raiser itself.
TEST_F(Events, ObjectsThatProxyEachOtherRaiseOnce) {
    auto other = named("B");
    source->attachProxy(other);
    other->attachProxy(source);
    source->addEventListener("ev", page("LA"));
    other->addEventListener("ev", page("LB"));

    source->raiseEvent("ev", {source});
    EXPECT_EQ((Entries{"LB async (B)", "LA async (A)"}), journal.take());
    other->raiseEventObject("ev", VariantList{});
    EXPECT_EQ((Entries{"LA async (event(ev from A))", "LB async (event(ev from B))"}), journal.take());
}

// Raising needs a shared owner. An object on the stack throws bad_weak_ptr before anything reaches
// the journal.
TEST_F(Events, RaisingNeedsASharedOwner) {
    Source unowned;
    unowned.addEventListener("ev", page("L"));
    EXPECT_THROW(unowned.raiseEvent("ev", {}), boost::bad_weak_ptr);
    EXPECT_THROW(unowned.raiseEventObject("ev", VariantList{}), boost::bad_weak_ptr);
    EXPECT_TRUE(journal.take().empty());
}

}  // namespace
