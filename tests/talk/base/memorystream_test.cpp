// Memory and string streams: growth of an owned buffer, a caller's fixed
// buffer that fills up, positions, and read-only strings.
#include "talk/base/memorystream.h"
#include "talk/base/stringstream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "tests/talk/base/read_rest.h"

using namespace talk_base;

namespace {

using testsupport::ReadRest;

// Lets a test see the capacity the stream chose.
class WatchedMemoryStream : public MemoryStream {
public:
    // As a subclass it can reach MemoryStream's capacity_ and buffer_, so the test can read the
    // capacity and the buffer's address.
    size_t capacity() const { return capacity_; }
    const char* buffer() const { return buffer_; }
};

// 1,100 one-byte writes record each new capacity: 256 from the first byte, then 512 at byte 257,
// 1024 at byte 513 and 2048 at byte 1025, which holds all 1,100. The buffer's start is also
// checked to be 16-byte aligned.
TEST(MemoryStream, ByteWiseWritesGrowTo256ThenDoubleAndKeepTheData) {
    WatchedMemoryStream stream;
    std::string written;
    std::vector<size_t> capacities;
    for (int i = 0; i < 1100; ++i) {
        const char byte = static_cast<char>('a' + i % 26);
        size_t count = 0;
        ASSERT_EQ(IO_OK, stream.WriteBytes(&byte, 1, &count, nullptr));
        ASSERT_EQ(1u, count);
        written += byte;
        if (capacities.empty() || capacities.back() != stream.capacity())
            capacities.push_back(stream.capacity());
    }
    EXPECT_EQ((std::vector<size_t>{256, 512, 1024, 2048}), capacities);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stream.buffer()) % 16);

    size_t size = 0, position = 0;
    EXPECT_TRUE(stream.TotalSize(&size));
    EXPECT_EQ(1100u, size);
    ASSERT_TRUE(stream.SeekTo(0));
    EXPECT_EQ(written, ReadRest(stream));
    EXPECT_TRUE(stream.TellPosition(&position));
    EXPECT_EQ(1100u, position);
}

TEST(MemoryStream, OverwritesInPlaceAndSeeksOnlyWithinTheData) {
    MemoryStream stream("hello world");
    // "hello world" is 11 bytes, so position 12 lies past the data and is refused, while 6 is
    // accepted.
    EXPECT_FALSE(stream.SeekTo(12));
    ASSERT_TRUE(stream.SeekTo(6));
    size_t count = 0;
    // A write takes what fits before the buffer's end; the rest grows it.
    ASSERT_EQ(IO_OK, stream.WriteBytes("there!", 6, &count, nullptr));
    // From position 6 only 5 bytes fit before byte 11, so "there" is written over "world" and the
    // count is 5; WriteAllBytes then appends the "!", and the size becomes 12.
    EXPECT_EQ(5u, count);
    ASSERT_EQ(IO_OK, stream.WriteAllBytes("!", 1, &count, nullptr));
    size_t size = 0, available = 99;
    stream.TotalSize(&size);
    stream.BytesAvailable(&available);
    EXPECT_EQ(12u, size);
    EXPECT_EQ(0u, available);
    char byte;
    EXPECT_EQ(IO_END, stream.ReadBytes(&byte, 1, nullptr, nullptr));
    stream.SeekTo(0);
    EXPECT_EQ("hello there!", ReadRest(stream));
}

TEST(MemoryStream, AnImpossibleReservationFailsWithoutTouchingTheData) {
    // The size plus the alignment slack would wrap round to a tiny buffer
    // that claims to be huge; writes would then run off its end.
    MemoryStream stream("keep");
    // Both reservations fail, and the size and text stay "keep"; a normal reservation made
    // afterwards still succeeds.
    EXPECT_FALSE(stream.ReserveSize(SIZE_MAX));
    EXPECT_FALSE(stream.ReserveSize(SIZE_MAX - 8));
    size_t size = 0;
    stream.TotalSize(&size);
    EXPECT_EQ(4u, size);
    EXPECT_EQ("keep", ReadRest(stream));
    EXPECT_TRUE(stream.ReserveSize(4096));
}

TEST(ExternalMemoryStream, WritesInPlaceUntilTheBufferIsFull) {
    char buffer[8] = "abcdefg";
    // The stream takes 5 of the 8 bytes. The write from position 3 fills only bytes 3 and 4, so
    // "fg", beyond the stream's size, stays as it was, and the next write gets IO_END.
    // Reservations up to 5 succeed and larger ones fail.
    ExternalMemoryStream stream(buffer, 5);
    EXPECT_EQ("abcde", ReadRest(stream));  // all of it counts as data

    stream.SeekTo(3);
    size_t count = 0;
    int error = 0;
    ASSERT_EQ(IO_OK, stream.WriteBytes("XYZ", 3, &count, &error));
    EXPECT_EQ(2u, count);  // what fits
    EXPECT_EQ(IO_END, stream.WriteBytes("Q", 1, &count, &error));
    EXPECT_EQ("abcXYfg", std::string(buffer));
    EXPECT_FALSE(stream.ReserveSize(6));
    EXPECT_TRUE(stream.ReserveSize(5));
}

TEST(StringStream, AppendsWhateverTheReadPositionAndReadsToTheEnd) {
    std::string text = "one";
    StringStream stream(text);
    char two[2];
    size_t count = 0;
    // After "on" is read, the write still goes to the end of the string, and the next read carries
    // on from position 2, giving "e+two". The size is then 7, so 8 is refused, and seeking to 7
    // leaves nothing available.
    ASSERT_EQ(IO_OK, stream.ReadBytes(two, 2, &count, nullptr));
    ASSERT_EQ(IO_OK, stream.WriteBytes("+two", 4, &count, nullptr));
    EXPECT_EQ(4u, count);
    EXPECT_EQ("one+two", text);
    EXPECT_EQ("e+two", ReadRest(stream));
    EXPECT_FALSE(stream.SeekTo(8));
    EXPECT_TRUE(stream.SeekTo(7));
    size_t available = 1;
    stream.BytesAvailable(&available);
    EXPECT_EQ(0u, available);
}

TEST(StringStream, AReadOnlyStringRefusesWritesAndLeavesTheTextAlone) {
    const std::string text = "fixed";
    StringStream stream(text);
    // A const string makes the stream read-only: the write fails with error -1 and leaves count at
    // the 77 it was given.
    int error = 0;
    size_t count = 77;
    EXPECT_EQ(IO_ERROR, stream.WriteBytes("x", 1, &count, &error));
    EXPECT_EQ(-1, error);
    EXPECT_EQ(77u, count);
    EXPECT_FALSE(stream.ReserveSize(100));
    EXPECT_EQ("fixed", text);
    EXPECT_EQ("fixed", ReadRest(stream));
}

TEST(StringStream, AHugeReservationFailsInsteadOfThrowing) {
    std::string text;
    StringStream stream(text);
    // Reserving SIZE_MAX on a string returns false rather than throwing.
    EXPECT_FALSE(stream.ReserveSize(SIZE_MAX));
}

}  // namespace
