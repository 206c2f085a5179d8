// Script events raised on several threads at once: two objects that proxy
// each other, raised on from two threads while a third changes their
// listeners and proxies, deliver every event once and never deadlock.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ScriptingCore/JSAPIAuto.h"
#include "event_page_object.h"
#include "support/wait_for.h"

namespace {

using testsupport::EventJournal;
using testsupport::EventPageObject;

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
    for (const char* listener : {"LA ", "LB "}) {
        const auto received = std::count_if(entries.begin(), entries.end(), [&](const std::string& entry) {
            return entry.compare(0, 3, listener) == 0;
        });
        EXPECT_EQ(4 * rounds, received) << listener;
    }
}

}  // namespace
