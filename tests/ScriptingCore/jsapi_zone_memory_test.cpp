// Entering a zone when memory runs out. This program replaces the single
// object allocation so that the n-th allocation of the test's thread can be
// refused.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <new>

#include "scriptable_stub.h"

namespace {

thread_local int allocationsBeforeRefusal = -1;  // -1: refuse none

}  // namespace

void* operator new(size_t size) {
    if (allocationsBeforeRefusal == 0) {
        allocationsBeforeRefusal = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeRefusal > 0) --allocationsBeforeRefusal;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
// These replace the library's pair, so malloc and free do match here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

// Each allocation that entering a zone makes is refused in turn, with the
// thread holding no zone and holding one: an entry that fails leaves the
// current zone as it was, and the zones go on working.
TEST(JSAPIImplOutOfMemory, AZoneEntryThatFailsLeavesTheThreadsZonesAsTheyWere) {
    for (const bool nested : {false, true}) {
        for (int refused = 0;; ++refused) {
            auto object = boost::make_shared<teststub::ImplObject>();
            object->setBaseZone(1);
            if (nested) object->enterZone(4);
            const int before = object->currentZone();

            allocationsBeforeRefusal = refused;
            bool failed = false;
            try {
                object->enterZone(7);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            allocationsBeforeRefusal = -1;
            if (!failed) {
                // Every allocation of the entry has now been refused once.
                EXPECT_EQ(7, object->currentZone());
                EXPECT_LE(1, refused) << "entering a zone allocated nothing";
                break;
            }
            EXPECT_EQ(before, object->currentZone()) << "nested " << nested << ", allocation " << refused;
            object->enterZone(9);
            EXPECT_EQ(9, object->currentZone());
            object->leaveZone();
            EXPECT_EQ(before, object->currentZone()) << "nested " << nested << ", allocation " << refused;
            if (nested) object->leaveZone();
            EXPECT_EQ(1, object->currentZone());
        }
    }
}

}  // namespace
