#include "talk/base/bytering.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using talk_base::ByteRing;

std::string readAll(const ByteRing& ring) {
    std::string out(ring.size(), '\0');
    out.resize(ring.CopyOut(&out[0], out.size(), 0));
    return out;
}

// Leaves `ring` holding `text` with its read position `shift` bytes in.
void fillShifted(ByteRing& ring, size_t shift, const std::string& text) {
    std::string pad(shift, '.');
    ring.Commit(ring.CopyIn(pad.data(), pad.size(), 0));
    ring.Consume(shift);
    ring.Commit(ring.CopyIn(text.data(), text.size(), 0));
}

TEST(ByteRing, BytesThatCrossTheEndComeOutInOrder) {
    ByteRing ring(8);
    fillShifted(ring, 6, "abcde");  // "ab" at the end, "cde" at the front
    EXPECT_EQ(ring.size(), 5u);
    EXPECT_EQ(readAll(ring), "abcde");
    size_t available = 0;
    EXPECT_EQ(std::string(ring.ReadSpan(&available), 2), "ab");
    EXPECT_EQ(available, 2u);
    char part[3];
    EXPECT_EQ(ring.CopyOut(part, 3, 1), 3u);
    EXPECT_EQ(std::string(part, 3), "bcd");
}

TEST(ByteRing, CopyInTakesOnlyTheRoomThereIs) {
    ByteRing ring(8);
    EXPECT_EQ(ring.CopyIn("0123456789", 10, 0), 8u);
    EXPECT_EQ(ring.size(), 0u);  // not stored until committed
    ring.Commit(6);
    EXPECT_EQ(ring.CopyIn("xyz", 3, 0), 2u);
    EXPECT_EQ(ring.CopyIn("xyz", 3, 2), 0u);  // the offset already reaches the end
    ring.Commit(2);
    EXPECT_TRUE(ring.full());
    EXPECT_EQ(readAll(ring), "012345xy");
}

TEST(ByteRing, WriteSpanStopsAtTheOldestByteWhenTheFreeSpaceWraps) {
    ByteRing ring(8);
    fillShifted(ring, 3, "abc");  // stored at 3..5; free 6..7 then 0..2
    size_t room = 0;
    char* span = ring.WriteSpan(&room);
    EXPECT_EQ(room, 2u);
    span[0] = 'd';
    span[1] = 'e';
    ring.Commit(2);
    span = ring.WriteSpan(&room);
    EXPECT_EQ(room, 3u);
    ring.Commit(3);
    ring.WriteSpan(&room);
    EXPECT_EQ(room, 0u);
    ring.Consume(8);
    ring.WriteSpan(&room);
    EXPECT_EQ(room, 8u);  // an empty ring offers all of it at once
}

TEST(ByteRing, ResizeKeepsTheBytesInOrderOrRefuses) {
    ByteRing ring(8);
    fillShifted(ring, 6, "abcde");
    EXPECT_FALSE(ring.Resize(4));
    EXPECT_EQ(ring.capacity(), 8u);
    EXPECT_TRUE(ring.Resize(32));
    EXPECT_EQ(readAll(ring), "abcde");
    size_t available = 0;
    ring.ReadSpan(&available);
    EXPECT_EQ(available, 5u);  // one piece now
    EXPECT_TRUE(ring.Resize(5));
    EXPECT_TRUE(ring.full());
    EXPECT_EQ(readAll(ring), "abcde");
}

}  // namespace
