#include "talk/base/fifobuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace {

using namespace talk_base;
using testsupport::readFile;
using testsupport::TempDir;

// A ring without a notify target: only the byte handling is under test here.
class FifoBufferTest : public ::testing::Test {
protected:
    IoResult Write(const std::string& text, size_t* written = nullptr) {
        return fifo.WriteBytes(text.data(), text.size(), written, nullptr);
    }
    size_t Buffered() {
        size_t length = 0;
        fifo.BufferedLength(&length);
        return length;
    }

    FifoBuffer fifo{16, nullptr};
};

TEST_F(FifoBufferTest, AWriteIsTakenWholeOrNotAtAll) {
    size_t written = 0;
    EXPECT_EQ(Write("0123456789", &written), IO_OK);
    EXPECT_EQ(written, 10u);
    written = 99;
    EXPECT_EQ(Write("abcdefg", &written), IO_BLOCKED);  // 7 > 6 free
    EXPECT_EQ(written, 99u);
    EXPECT_EQ(Buffered(), 10u);
    EXPECT_EQ(Write("abcdef"), IO_OK);
    size_t room = 1;
    ASSERT_TRUE(fifo.WritableRoom(&room));
    EXPECT_EQ(room, 0u);
    EXPECT_EQ(Write("x"), IO_BLOCKED);
}

TEST_F(FifoBufferTest, ReservedSpaceAndPeekedBytesFollowTheRing) {
    ASSERT_EQ(Write("0123456789ab"), IO_OK);
    fifo.DropReadable(10);  // the oldest byte is now at 10
    size_t room = 0;
    char* space = static_cast<char*>(fifo.ReserveWritable(&room));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(room, 4u);  // up to the end of the array
    memcpy(space, "cdef", 4);
    fifo.CommitWritable(4);
    fifo.ReserveWritable(&room);
    EXPECT_EQ(room, 10u);  // wraps: up to the oldest byte
    size_t available = 0;
    const char* oldest = static_cast<const char*>(fifo.PeekReadable(&available));
    EXPECT_EQ(std::string(oldest, available), "abcdef");
}

TEST_F(FifoBufferTest, ReadingPassesTheBytesToTheFile) {
    TempDir dir;
    ASSERT_EQ(Write("first "), IO_OK);
    ASSERT_EQ(Write("second"), IO_OK);
    // Opening a file closes the stream first, and for a plain ring that
    // closes the ring: it still gives out what it holds, then ends.
    ASSERT_TRUE(fifo.OpenFile(dir.file("out"), "wb"));
    EXPECT_EQ(fifo.CurrentState(), PHASE_CLOSED);
    EXPECT_EQ(Write("third"), IO_END);
    char buffer[8];
    size_t read = 0;
    ASSERT_EQ(fifo.ReadBytes(buffer, sizeof(buffer), &read, nullptr), IO_OK);
    EXPECT_EQ(std::string(buffer, read), "first se");
    ASSERT_EQ(fifo.ReadBytes(buffer, sizeof(buffer), &read, nullptr), IO_OK);
    EXPECT_EQ(std::string(buffer, read), "cond");
    EXPECT_EQ(fifo.ReadBytes(buffer, sizeof(buffer), &read, nullptr), IO_END);
    fifo.FileStream::CloseStream();
    EXPECT_EQ(readFile(dir.file("out")), "first second");
}

TEST_F(FifoBufferTest, AnOpenEmptyRingBlocksReads) {
    char buffer[4];
    EXPECT_EQ(fifo.ReadBytes(buffer, sizeof(buffer), nullptr, nullptr), IO_BLOCKED);
    fifo.CloseStream();
    EXPECT_EQ(fifo.ReadBytes(buffer, sizeof(buffer), nullptr, nullptr), IO_END);
}

TEST_F(FifoBufferTest, ResizingKeepsTheStoredBytesOrRefuses) {
    ASSERT_EQ(Write("0123456789"), IO_OK);
    EXPECT_FALSE(fifo.ChangeRingSize(8));
    ASSERT_TRUE(fifo.ChangeRingSize(64));
    EXPECT_EQ(Write(std::string(54, 'x')), IO_OK);
    EXPECT_EQ(Buffered(), 64u);
    char buffer[10];
    size_t read = 0;
    ASSERT_EQ(fifo.ReadOffset(buffer, sizeof(buffer), 0, &read), IO_OK);  // no file: dropped
    EXPECT_EQ(std::string(buffer, read), "0123456789");
}

}  // namespace
