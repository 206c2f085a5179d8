// WriteAllBytes over streams that accept part of a write, fail, or accept nothing.
#include "talk/base/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "string_sink.h"

using namespace talk_base;

namespace {

// Accepts writes as scripted: each call takes the next (result, count).
class ScriptedStream : public StreamInterface {
public:
    struct Step {
        IoResult result;
        size_t count;
    };
    explicit ScriptedStream(std::vector<Step> steps) : steps_(std::move(steps)) {}

    StreamPhase CurrentState() override { return PHASE_OPEN; }
    IoResult ReadBytes(void*, size_t, size_t*, int*) override { return IO_END; }
    IoResult WriteBytes(const void*, size_t length, size_t* written, int* error) override {
        if (calls_ >= steps_.size()) ADD_FAILURE() << "too many writes";
        const Step step = steps_[calls_ < steps_.size() ? calls_ : steps_.size() - 1];
        ++calls_;
        // The error code 42 is set only on an IO_ERROR step, so a test can see that WriteAllBytes
        // passes the stream's own error back to its caller.
        if (step.result == IO_ERROR && error) *error = 42;
        // The reported count is the step's count clamped to the requested length: a step {IO_OK,
        // 4} against an 8-byte request reports 4, and against a 2-byte request reports 2.
        if (written) *written = step.count < length ? step.count : length;
        return step.result;
    }
    void CloseStream() override {}

    size_t calls() const { return calls_; }

private:
    std::vector<Step> steps_;
    size_t calls_ = 0;
};

}  // namespace

// With at most 3 bytes per call, the 8 bytes arrive as 3 + 3 + 2, so the sink sees three writes
// while `written` sums to the full 8.
TEST(WriteAllBytes, GathersPartialWrites) {
    StringSink sink(3);
    size_t written = 0;
    EXPECT_EQ(IO_OK, sink.WriteAllBytes("abcdefgh", 8, &written, nullptr));
    EXPECT_EQ(8u, written);
    EXPECT_EQ("abcdefgh", sink.text());
    EXPECT_EQ(3, sink.writes());
}

// A zero-length write must reset `written` from 99 to 0 without calling WriteBytes; the empty
// script turns any call into a test failure.
TEST(WriteAllBytes, EmptyWriteCallsNothing) {
    ScriptedStream stream({});
    size_t written = 99;
    EXPECT_EQ(IO_OK, stream.WriteAllBytes("", 0, &written, nullptr));
    EXPECT_EQ(0u, written);
    EXPECT_EQ(0u, stream.calls());
}

// The first call takes 4 of 8 bytes and the second fails, so WriteAllBytes returns IO_ERROR with
// the 4 bytes counted and error 42 passed through; the blocked case likewise ends after exactly
// two calls.
TEST(WriteAllBytes, StopsAtTheFirstResultOtherThanOk) {
    ScriptedStream stream({{IO_OK, 4}, {IO_ERROR, 0}});
    size_t written = 0;
    int error = 0;
    EXPECT_EQ(IO_ERROR, stream.WriteAllBytes("abcdefgh", 8, &written, &error));
    EXPECT_EQ(4u, written);
    EXPECT_EQ(42, error);

    ScriptedStream blocked({{IO_OK, 2}, {IO_BLOCKED, 0}});
    EXPECT_EQ(IO_BLOCKED, blocked.WriteAllBytes("abcdefgh", 8, nullptr, nullptr));
    EXPECT_EQ(2u, blocked.calls());
}

// A stream that says IO_OK but takes no bytes would otherwise keep the
// writer (and the log mutex) forever.
TEST(WriteAllBytes, AStreamThatTakesNothingDoesNotHang) {
    // The first call takes 3 bytes and the second reports IO_OK with 0 bytes; WriteAllBytes turns
    // that into IO_BLOCKED after two calls, with 3 bytes counted.
    ScriptedStream stream({{IO_OK, 3}, {IO_OK, 0}});
    size_t written = 0;
    EXPECT_EQ(IO_BLOCKED, stream.WriteAllBytes("abcdefgh", 8, &written, nullptr));
    EXPECT_EQ(3u, written);
    EXPECT_EQ(2u, stream.calls());
}

// StringSink overrides only the required members, so these checks see StreamInterface's defaults:
// null for peek and reserve, false for every query, and true for ReserveSize.
TEST(StreamInterface, OptionalOperationsDefaultToNothing) {
    StringSink sink;
    size_t n = 7;
    EXPECT_EQ(nullptr, sink.PeekReadable(&n));
    EXPECT_EQ(nullptr, sink.ReserveWritable(&n));
    EXPECT_FALSE(sink.SeekTo(0));
    EXPECT_FALSE(sink.TellPosition(&n));
    EXPECT_FALSE(sink.TotalSize(&n));
    EXPECT_FALSE(sink.BytesAvailable(&n));
    EXPECT_FALSE(sink.WritableRoom(&n));
    EXPECT_TRUE(sink.ReserveSize(100));
}
