// Registered members used from several threads at once: the attribute
// accessors share the member tables with script reads, writes and calls, and
// with threads that are inside a zone of the object.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <thread>
#include <vector>

#include "ScriptingCore/JSAPIAuto.h"
#include "ScriptingCore/ZoneGuard.h"

namespace {

using FB::variant;

TEST(JSAPIAutoThreads, AttributeAccessorsBesideScriptAccess) {
    auto object = boost::make_shared<FB::JSAPIAuto>("shared");
    const int rounds = 300;
    std::vector<std::thread> threads;
    // Each writer owns its names, so their final values are known.
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            const std::string own = "a" + std::to_string(t);
            for (int i = 0; i < rounds; ++i) {
                object->setAttribute(own, variant(i));
                EXPECT_EQ(i, object->getAttribute(own).convertTo<int>());
                object->setAttribute(own + "tmp", variant(i));
                object->undefineAttribute(own + "tmp");
            }
        });
    }
    threads.emplace_back([&] {  // script access through the member operations
        for (int i = 0; i < rounds; ++i) {
            object->writeProperty("s", variant(i));
            object->callMethod("setAttribute", {"c", i});
            object->callMethod("getAttribute", {"a0"});
            object->readProperty("a1");
            std::vector<std::string> names;
            object->listMemberNames(names);
        }
    });
    threads.emplace_back([&] {  // inside a zone, through a method object
        for (int i = 0; i < rounds; ++i) {
            FB::ZoneGuard zone(object.get(), 1);
            object->methodObject(std::string("setAttribute"))->callMethod("", {"z", i});
            object->defineMethod("m", FB::MethodCall());
            object->undefineMethod("m");
        }
    });
    for (std::thread& thread : threads) thread.join();

    for (const char* name : {"a0", "a1", "a2", "s", "c", "z"}) {
        EXPECT_EQ(rounds - 1, object->getAttribute(name).convertTo<int>()) << name;
    }
    EXPECT_EQ(typeid(FB::variant_detail::empty), object->getAttribute("a0tmp").heldType());
    std::vector<std::string> names;
    object->listMemberNames(names);
    // Five built-in members and the attributes of zone 0 ("z" is in zone 1).
    EXPECT_EQ(10u, names.size());
}

}  // namespace
