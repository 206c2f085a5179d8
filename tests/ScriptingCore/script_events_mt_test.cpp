// Script events raised on several threads at once: two objects that proxy
// each other, raised on from two threads (from outside the objects, or from
// inside their own member code) while a third changes their listeners and
// proxies, deliver every event once and never deadlock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ScriptingCore/JSAPIAuto.h"
#include "event_page_object.h"
#include "support/wait_for.h"

namespace {

using FB::variant;
using testsupport::EventJournal;
using testsupport::EventPageObject;

long countFrom(const std::vector<std::string>& entries, const std::string& label) {
    return std::count_if(entries.begin(), entries.end(), [&](const std::string& entry) {
        return entry.compare(0, label.size() + 1, label + " ") == 0;
    });
}

TEST(ScriptEventsThreads, ObjectsThatProxyEachOtherRaisedFromTwoThreads) {
    EventJournal journal;
    char contexts[2];
    auto a = boost::make_shared<FB::JSAPIAuto>("A");
    auto b = boost::make_shared<FB::JSAPIAuto>("B");
    a->attachProxy(b);
    b->attachProxy(a);
    a->addEventListener("ev", EventPageObject::make(journal, "LA", &contexts[0]));
    b->addEventListener("ev", EventPageObject::make(journal, "LB", &contexts[0]));

    const int rounds = 200;
    std::atomic<int> finished{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (const auto& raiser : {a, b}) {
        threads.emplace_back([&, raiser] {
            for (int i = 0; i < rounds; ++i) {
                raiser->raiseEvent("ev", {i});
                raiser->raiseEventObject("ev", FB::VariantList{i});
            }
            ++finished;
        });
    }
    threads.emplace_back([&] {  // changes listeners, event objects and proxies meanwhile
        auto churn = EventPageObject::make(journal, "LC", &contexts[1]);
        auto third = boost::make_shared<FB::JSAPIAuto>("C");
        while (!stop) {
            a->addEventListener("ev", churn);
            b->attachEventObject(churn);
            a->attachProxy(third);
            a->removeEventListener("ev", churn);
            b->detachEventObject(churn);
            a->detachProxy(third);
        }
    });

    const bool done = testsupport::waitUntil([&] { return finished == 2; });
    stop = true;
    if (!done) {
        for (std::thread& thread : threads) thread.detach();
        FAIL() << "raising threads deadlocked";
    }
    for (std::thread& thread : threads) thread.join();

    const std::vector<std::string> entries = journal.take();
    for (const char* listener : {"LA", "LB"}) EXPECT_EQ(4 * rounds, countFrom(entries, listener)) << listener;
}

// An object whose member code raises "ev": its method "fire", and the getter
// and setter of its property "loud".
class Raiser : public FB::JSAPIAuto {
public:
    Raiser() : FB::JSAPIAuto("raiser") {
        defineMethod("fire", [this](const FB::VariantList& args) {
            raiseEvent("ev", args);
            return variant();
        });
        defineProperty("loud", FB::PropertyAccessors{[this] {
                                                         raiseEvent("ev", {"got"});
                                                         return variant(1);
                                                     },
                                                     [this](const variant& value) { raiseEvent("ev", {value}); }});
    }
};

// The ways into an object's member code; each raises one event.
const std::vector<std::function<void(FB::JSAPI&, int)>> memberCode = {
    [](FB::JSAPI& o, int i) { o.callMethod("fire", {i}); },
    [](FB::JSAPI& o, int i) { o.methodObject(std::string("fire"))->callMethod("", {i}); },  // in its zone
    [](FB::JSAPI& o, int) { o.readProperty("loud"); },
    [](FB::JSAPI& o, int i) { o.writeProperty("loud", variant(i)); },
};

// Runs in a child process, which a deadlock cannot take the test run with.
// Exit status 0: every event arrived; 1: events were lost or doubled.
int raiseFromMemberCodeOfMutualProxies() {
    EventJournal journal;
    auto a = boost::make_shared<Raiser>();
    auto b = boost::make_shared<Raiser>();
    a->attachProxy(b);
    b->attachProxy(a);
    a->addEventListener("ev", EventPageObject::make(journal, "LA"));
    b->addEventListener("ev", EventPageObject::make(journal, "LB"));
    const auto enterAll = [](FB::JSAPI& o, int rounds) {
        for (int i = 0; i < rounds; ++i) {
            for (const auto& enter : memberCode) enter(o, i);
        }
    };

    // One after the other first: the order in which the locks are taken is
    // then the same every run, and a thread sanitizer sees any inversion.
    enterAll(*a, 1);
    enterAll(*b, 1);
    const int rounds = 100;
    std::thread onA([&] { enterAll(*a, rounds); });
    std::thread onB([&] { enterAll(*b, rounds); });
    onA.join();
    onB.join();

    // Each raise reaches the raiser's listener and, through the proxy, the
    // other one's.
    const long expected = 2 * (rounds + 1) * static_cast<long>(memberCode.size());
    const std::vector<std::string> entries = journal.take();
    return countFrom(entries, "LA") == expected && countFrom(entries, "LB") == expected ? 0 : 1;
}

TEST(ScriptEventsThreads, ObjectsThatProxyEachOtherRaisedFromTheirMemberCodeOnTwoThreads) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(raiseFromMemberCodeOfMutualProxies());

    int status = 0;
    const bool ended = testsupport::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "member code raising events on objects that proxy each other deadlocked";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_NE(1, WEXITSTATUS(status)) << "events were lost or delivered twice";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the child reported an error (a sanitizer report is above)";
}

}  // namespace
