// The whole-buffer read, line reading, Flow and posted stream events of the
// stream interface, over in-memory streams that move a few bytes per call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "talk/base/stream.h"

using namespace talk_base;

namespace {

// Gives out its text `per_call` bytes at a time, then IO_END; reports
// IO_BLOCKED once when it reaches `block_at`. Collects what is written to
// it, taking at most `per_call` bytes per write and refusing once the text
// has grown to `full_at`.
class MemoryStream : public StreamInterface, public sigslot::has_slots<> {
public:
    explicit MemoryStream(std::string text = "", size_t per_call = 3) : text(std::move(text)), per_call_(per_call) {}

    StreamPhase CurrentState() override { return PHASE_OPEN; }
    IoResult ReadBytes(void* buffer, size_t length, size_t* read, int*) override {
        if (position_ == block_at) {
            block_at = SIZE_MAX;
            return IO_BLOCKED;
        }
        if (position_ >= text.size()) return IO_END;
        size_t count = std::min({length, per_call_, text.size() - position_});
        if (block_at != SIZE_MAX) count = std::min(count, block_at - position_);
        memcpy(buffer, text.data() + position_, count);
        position_ += count;
        if (read) *read = count;
        return IO_OK;
    }
    IoResult WriteBytes(const void* data, size_t length, size_t* written, int*) override {
        if (text.size() >= full_at) return IO_BLOCKED;
        const size_t count = std::min({length, per_call_, full_at - text.size()});
        text.append(static_cast<const char*>(data), count);
        if (written) *written = count;
        return IO_OK;
    }
    void CloseStream() override {}

    void OnEvent(StreamInterface* stream, int events, int error) {
        event_stream = stream;
        event_flags = events;
        event_error = error;
    }

    std::string text;
    size_t block_at = SIZE_MAX;
    size_t full_at = SIZE_MAX;
    StreamInterface* event_stream = nullptr;
    int event_flags = 0;
    int event_error = 0;

private:
    size_t position_ = 0;
    size_t per_call_;
};

TEST(StreamHelpers, ReadAllBytesGathersShortReadsUpToTheEnd) {
    MemoryStream source("abcdefgh");
    char buffer[6];
    size_t read = 0;
    EXPECT_EQ(source.ReadAllBytes(buffer, sizeof(buffer), &read, nullptr), IO_OK);
    EXPECT_EQ(std::string(buffer, read), "abcdef");
    EXPECT_EQ(source.ReadAllBytes(buffer, sizeof(buffer), &read, nullptr), IO_END);
    EXPECT_EQ(std::string(buffer, read), "gh");
}

TEST(StreamHelpers, ReadLineSplitsAtNewlinesAndEndsWithTheData) {
    MemoryStream source(std::string("a\n\nb"));
    std::string line = "junk";
    struct Expect { IoResult result; const char* line; };
    for (Expect e : {Expect{IO_OK, "a"}, Expect{IO_OK, ""}, Expect{IO_OK, "b"}, Expect{IO_END, ""}}) {
        EXPECT_EQ(source.ReadLine(&line), e.result);
        EXPECT_EQ(line, e.line);
    }
}

TEST(StreamHelpers, FlowCopiesEverythingThroughASmallBuffer) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    MemoryStream source(text), sink;
    char buffer[5];
    size_t left = 0;
    EXPECT_EQ(Flow(&source, buffer, sizeof(buffer), &sink, &left), IO_OK);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(sink.text, text);
}

TEST(StreamHelpers, FlowStopsAtABlockedStreamAndGoesOnFromWhereItStopped) {
    const std::string text = "0123456789abcdefghij";
    MemoryStream source(text), sink;
    source.block_at = 12;
    sink.full_at = 7;
    char buffer[8];
    size_t left = 0;
    // The sink takes 7 of the first 8 bytes: the eighth waits at the start.
    EXPECT_EQ(Flow(&source, buffer, sizeof(buffer), &sink, &left), IO_BLOCKED);
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(buffer[0], '7');
    sink.full_at = SIZE_MAX;
    // Now the source blocks after 12 bytes; what was read so far is kept.
    EXPECT_EQ(Flow(&source, buffer, sizeof(buffer), &sink, &left), IO_BLOCKED);
    EXPECT_EQ(sink.text + std::string(buffer, left), text.substr(0, 12));
    EXPECT_EQ(Flow(&source, buffer, sizeof(buffer), &sink, &left), IO_OK);
    EXPECT_EQ(sink.text, text);
    EXPECT_EQ(Flow(&source, buffer, 0, &sink, nullptr), IO_ERROR);
}

TEST(StreamHelpers, AStreamEventMessageFiresTheEventSignal) {
    MemoryStream stream;
    stream.EventSignal.Connect(&stream, &MemoryStream::OnEvent);
    QueuedMessage other{&stream, 7, new PostEventData(1, 2), 0};
    stream.HandleMessage(&other);  // another id: payload freed, no event
    EXPECT_EQ(stream.event_stream, nullptr);
    QueuedMessage event{&stream, kStreamEventMessageId, new PostEventData(8, 13), 0};
    stream.HandleMessage(&event);
    EXPECT_EQ(stream.event_stream, &stream);
    EXPECT_EQ(stream.event_flags, 8);
    EXPECT_EQ(stream.event_error, 13);
}

}  // namespace
