// The scriptable-object base used from several threads at once: zones stay
// per thread, and a thread neither waits for nor touches another's zones, and
// the validity flag, zone accessors and proxy list take concurrent use.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include "ScriptingCore/ZoneGuard.h"
#include "scriptable_stub.h"
#include "support/wait_for.h"

namespace {

using teststub::ImplObject;

TEST(JSAPIImplThreads, ZonesOfOneThreadAreLeftAloneByAnother) {
    // The object's base zone is 5, and this thread enters zone 3 on top of it.
    auto object = boost::make_shared<ImplObject>(5);
    object->enterZone(3);

    std::atomic<int> seenByOther{-1};
    std::thread other([&] {
        // This thread entered no zone, so its leaveZone must leave this thread's zone 3 in place.
        object->leaveZone();  // this thread entered nothing
        seenByOther = object->currentZone();
    });
    // Another thread's zone query does not wait for this thread's zone.
    EXPECT_TRUE(testsupport::waitUntil([&] { return seenByOther.load() != -1; }))
        << "a zone query waited for another thread to leave its zone";
    EXPECT_EQ(3, object->currentZone());
    EXPECT_EQ((std::deque<int>{5, 3}), object->zones());
    object->leaveZone();
    other.join();
    // The other thread saw only the base zone, 5.
    EXPECT_EQ(5, seenByOther.load());
    EXPECT_EQ(std::deque<int>{5}, object->zones());
    // Once the main thread leaves zone 3, no thread is recorded as inside a zone.
    EXPECT_EQ(0u, object->threadsInZones());
}

TEST(JSAPIImplThreads, ZoneOfOneThreadIsNeverSeenByAnother) {
    auto object = boost::make_shared<ImplObject>(0);
    std::atomic<bool> stop{false};
    std::atomic<int> foreignZonesSeen{0};
    std::vector<std::thread> threads;
    // Four threads each enter and leave their own zone 500 times, while a reader with no zone must
    // keep seeing 0. Any mismatch on any thread is counted.
    for (int zone = 1; zone <= 4; ++zone) {
        threads.emplace_back([&, zone] {
            for (int i = 0; i < 500; ++i) {
                FB::ZoneGuard guard(object.get(), zone);
                if (object->currentZone() != zone) ++foreignZonesSeen;
            }
        });
    }
    std::thread reader([&] {
        while (!stop) {
            if (object->currentZone() != 0) ++foreignZonesSeen;
        }
    });
    for (auto& t : threads) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(0, foreignZonesSeen.load());
    EXPECT_EQ(std::deque<int>{0}, object->zones());
    EXPECT_EQ(0u, object->threadsInZones());
}

TEST(JSAPIImplThreads, ValidityFlagFromManyThreads) {
    auto object = boost::make_shared<ImplObject>();
    std::atomic<int> sawInvalid{0};
    std::vector<std::thread> threads;
    // Four threads mark the object invalid and four wait to see it, so all four waiters must count
    // once.
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            if (testsupport::waitUntil([&] { return !object->validNow(); })) ++sawInvalid;
        });
        threads.emplace_back([&] { object->markInvalid(); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(4, sawInvalid.load());
}

TEST(JSAPIImplThreads, ZoneAccessorsAndProxiesFromManyThreads) {
    auto object = boost::make_shared<ImplObject>(0);
    auto keep = boost::make_shared<ImplObject>();
    object->attachProxy(keep);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Threads race on the base zone, but every value read back must be one of the
                // written 0 to 3.
                object->setBaseZone(t);
                const int base = object->baseZone();
                EXPECT_TRUE(base >= 0 && base < 4);
                auto proxy = boost::make_shared<ImplObject>();
                object->attachProxy(proxy);
                object->detachProxy(proxy);
            }
        });
    }
    for (auto& t : threads) t.join();

    // The temporary proxies were all detached, leaving only "keep". The list holds weak pointers,
    // hence lock().
    const auto proxies = object->proxyList();
    ASSERT_EQ(1u, proxies.size());
    EXPECT_EQ(keep, proxies[0].lock());
    EXPECT_EQ(1u, object->zones().size());
}

}  // namespace
