// Adapters over another stream: forwarding and events, swapping the wrapped
// stream, the tap, the segment window and shared references.
#include "talk/base/streamadapter.h"
#include "talk/base/memorystream.h"
#include "talk/base/streamreference.h"
#include "talk/base/stringstream.h"
#include "talk/base/streamsegment.h"
#include "talk/base/streamtap.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/talk/base/string_sink.h"

#include "tests/talk/base/read_rest.h"

using namespace talk_base;

namespace {

// A memory stream that counts its own deletion.
class CountedStream : public MemoryStream {
public:
    // The test owns the counter; it must outlive the stream, because the destructor increments it.
    CountedStream(const std::string& text, int* deletions)
        : MemoryStream(text.data(), text.size()), deletions_(deletions) {}
    ~CountedStream() override { ++*deletions_; }

private:
    int* deletions_;
};

// Accepts `limit` bytes in all, then fails every write with error 28.
class FillingStream : public StringSink {
public:
    explicit FillingStream(size_t limit) : limit_(limit) {}
    // The whole write is checked against the limit before any byte is taken, so an overflowing
    // write takes nothing. With a limit of 6, writes of 3 and 2 pass (5 in all), while a following
    // write of 2 would make 7 and fails with 28.
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int* error) override {
        if (taken_ + length > limit_) {
            if (error) *error = 28;
            return IO_ERROR;
        }
        taken_ += length;
        return StringSink::WriteBytes(data, length, written, error);
    }

private:
    size_t limit_;
    size_t taken_ = 0;
};

struct EventLog : sigslot::has_slots<> {
    void OnEvent(StreamInterface* stream, int events, int error) {
        from = stream;
        this->events = events;
        this->error = error;
    }
    StreamInterface* from = nullptr;
    int events = 0;
    int error = 0;
};

using testsupport::ReadRest;

// The adapter owns `inner` (true), so leaving the block deletes it exactly once. An event emitted
// by `inner` is re-emitted with the adapter, not `inner`, as its source.
TEST(StreamAdapter, ForwardsAndEmitsTheWrappedStreamsEventsAsItsOwn) {
    int deletions = 0;
    auto* inner = new CountedStream("abc", &deletions);
    EventLog log;
    {
        StreamAdapterInterface adapter(inner, true);
        adapter.EventSignal.Connect(&log, &EventLog::OnEvent);
        EXPECT_EQ("abc", ReadRest(adapter));
        inner->EventSignal.Emit(inner, 8, 5);
        EXPECT_EQ(&adapter, log.from);
        EXPECT_EQ(8, log.events);
        EXPECT_EQ(5, log.error);
    }
    EXPECT_EQ(1, deletions);
}

// Attaching the stream the adapter already owns must not delete it, or the read that follows would
// touch freed memory. Attaching a different, unowned stream deletes the owned one.
TEST(StreamAdapter, ReattachingTheOwnedStreamKeepsItAndDetachingHandsItBack) {
    int deletions = 0;
    auto* inner = new CountedStream("abc", &deletions);
    auto* other = new CountedStream("xyz", &deletions);
    EventLog log;
    StreamAdapterInterface adapter(inner, true);
    adapter.EventSignal.Connect(&log, &EventLog::OnEvent);

    adapter.Attach(inner, true);
    EXPECT_EQ(0, deletions);
    EXPECT_EQ("abc", ReadRest(adapter));

    adapter.Attach(other, false);  // the owned one goes
    EXPECT_EQ(1, deletions);
    EXPECT_EQ("xyz", ReadRest(adapter));
    // Detach returns the unowned stream and disconnects from its signal. With nothing attached,
    // the adapter reports PHASE_CLOSED, and the test deletes `other` itself.
    EXPECT_EQ(other, adapter.Detach());
    other->EventSignal.Emit(other, 1, 0);  // no longer heard
    EXPECT_EQ(nullptr, log.from);
    EXPECT_EQ(PHASE_CLOSED, adapter.CurrentState());
    delete other;
}

// The tap holds at most 6 bytes. Reading "hel" and writing "XY" fill it to 5, and "ZZ" would make
// 7, so the tap fails with 28. The main write still returns IO_OK and its bytes reach `text`.
// After that failure, even "!", which would fit, is no longer copied to the tap.
TEST(StreamTap, CopiesBothDirectionsAndAFailingTapStopsForGood) {
    auto* tap = new FillingStream(6);
    std::string text = "hello";
    StreamTap stream(new StringStream(text), tap);
    char buffer[3];
    // No count pointer: the tap still learns how much moved.
    ASSERT_EQ(IO_OK, stream.ReadBytes(buffer, 3, nullptr, nullptr));
    ASSERT_EQ(IO_OK, stream.WriteBytes("XY", 2, nullptr, nullptr));
    EXPECT_EQ("helXY", tap->text());
    int error = 0;
    EXPECT_EQ(IO_OK, stream.GetTapResult(&error));

    ASSERT_EQ(IO_OK, stream.WriteBytes("ZZ", 2, nullptr, nullptr));  // the tap is full
    EXPECT_EQ(IO_ERROR, stream.GetTapResult(&error));
    EXPECT_EQ(28, error);
    ASSERT_EQ(IO_OK, stream.WriteBytes("!", 1, nullptr, nullptr));  // would fit, but tapping stopped
    EXPECT_EQ("helXY", tap->text());
    EXPECT_EQ("helloXYZZ!", text);
}

// With a null tap, writes simply pass through. Attaching the same tap twice keeps it, and Detach
// hands ownership back, so "c" is not tapped and the tap holds only "b" (size 1). Reattaching at
// the end makes the stream delete the tap.
TEST(StreamTap, WorksWithoutATapAndSwapsTapsSafely) {
    int deletions = 0;
    std::string text;
    StreamTap stream(new StringStream(text), nullptr);
    ASSERT_EQ(IO_OK, stream.WriteBytes("a", 1, nullptr, nullptr));

    auto* tap = new CountedStream("", &deletions);
    stream.AttachTap(tap);
    stream.AttachTap(tap);  // the same tap again: kept
    EXPECT_EQ(0, deletions);
    ASSERT_EQ(IO_OK, stream.WriteBytes("b", 1, nullptr, nullptr));
    EXPECT_EQ(tap, stream.DetachTap());
    ASSERT_EQ(IO_OK, stream.WriteBytes("c", 1, nullptr, nullptr));
    size_t size = 0;
    tap->TotalSize(&size);
    EXPECT_EQ(1u, size);
    EXPECT_EQ("abc", text);
    stream.AttachTap(tap);  // owned again: deleted with the stream
}

// Repeating decimal digits, so every offset is recognisable: Digits(12) is "012345678901".
std::string Digits(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += static_cast<char>('0' + i % 10);
    return text;
}

// The segment starts at the wrapped stream's current position, 100, and is 10 bytes long. A
// 50-byte read yields only offsets 100..109, and position and size are relative to that start.
// Seeking to 11 lies past the length and fails; seeking to 4 leaves 6 bytes.
TEST(StreamSegment, IsAWindowFromTheWrappedPositionOfAtMostItsLength) {
    const std::string data = Digits(200);
    auto* inner = new MemoryStream(data.data(), data.size());
    inner->SeekTo(100);
    StreamSegment segment(inner, 10);

    char buffer[50];
    size_t count = 0;
    ASSERT_EQ(IO_OK, segment.ReadBytes(buffer, 50, &count, nullptr));
    EXPECT_EQ(data.substr(100, 10), std::string(buffer, count));
    EXPECT_EQ(IO_END, segment.ReadBytes(buffer, 50, &count, nullptr));
    size_t value = 0;
    EXPECT_TRUE(segment.TellPosition(&value));
    EXPECT_EQ(10u, value);
    EXPECT_TRUE(segment.TotalSize(&value));
    EXPECT_EQ(10u, value);

    EXPECT_FALSE(segment.SeekTo(11));
    ASSERT_TRUE(segment.SeekTo(4));
    EXPECT_TRUE(segment.BytesAvailable(&value));
    EXPECT_EQ(6u, value);
    EXPECT_EQ(data.substr(104, 6), ReadRest(segment));
}

// The write overwrites inner bytes 10..13 and moves the segment position to 4. A later write at
// segment offset 8 has room for only 2 bytes (inner 18 and 19), and the write after it gets
// IO_END, so inner byte 20 onward stays as it was.
TEST(StreamSegment, WritesAdvanceThePositionSoReadsStopAtTheEnd) {
    const std::string data = Digits(40);
    auto* inner = new MemoryStream(data.data(), data.size());
    inner->SeekTo(10);
    StreamSegment segment(inner, 10);

    size_t count = 0;
    ASSERT_EQ(IO_OK, segment.WriteBytes("abcd", 4, &count, nullptr));
    size_t position = 0;
    segment.TellPosition(&position);
    EXPECT_EQ(4u, position);
    // Six bytes are left in the window, not ten.
    EXPECT_EQ(data.substr(14, 6), ReadRest(segment));
    // Writing stops at the end as well: nothing past the window changes.
    segment.SeekTo(8);
    ASSERT_EQ(IO_OK, segment.WriteBytes("WXYZ", 4, &count, nullptr));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(IO_END, segment.WriteBytes("Q", 1, &count, nullptr));
    inner->SeekTo(0);
    EXPECT_EQ(data.substr(0, 10) + "abcd" + data.substr(14, 4) + "WX" + data.substr(20), ReadRest(*inner));
}

// The segment cannot learn a start from the wrapped stream, so it has no base for positions, and
// both tell and seek fail.
TEST(StreamSegment, WithoutAKnownStartItCannotSeekOrTell) {
    StreamSegment segment(new StringSink, 4);  // a sink has no position
    size_t position = 0;
    EXPECT_FALSE(segment.TellPosition(&position));
    EXPECT_FALSE(segment.SeekTo(0));
}

// Each NewReference shares the same stream. Deleting the first and third references leaves it
// readable through the second, and only deleting the last reference deletes the stream, exactly
// once.
TEST(StreamReference, TheLastReferenceToGoDeletesTheStream) {
    int deletions = 0;
    auto* first = new StreamReference(new CountedStream("shared", &deletions));
    StreamReference* second = first->NewReference();
    StreamReference* third = second->NewReference();
    delete first;
    delete third;
    EXPECT_EQ(0, deletions);
    EXPECT_EQ("shared", ReadRest(*second));
    delete second;
    EXPECT_EQ(1, deletions);
}

}  // namespace
