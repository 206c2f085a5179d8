// A stream event posted to a thread fires the stream's EventSignal on that
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/wait_for.h"
#include "talk/base/stream.h"
#include "talk/base/thread.h"

using namespace talk_base;

namespace {

class EventStream : public StreamInterface, public sigslot::has_slots<> {
public:
    EventStream() { EventSignal.Connect(this, &EventStream::OnEvent); }
    StreamPhase CurrentState() override { return PHASE_OPEN; }
    IoResult ReadBytes(void*, size_t, size_t*, int*) override { return IO_END; }
    IoResult WriteBytes(const void*, size_t, size_t*, int*) override { return IO_END; }
    void CloseStream() override {}

    void OnEvent(StreamInterface* stream, int events, int error) {
        from = stream;
        flags = events;
        code = error;
        on = Thread::Current();
        fired = true;
    }

    std::atomic<bool> fired{false};
    StreamInterface* from = nullptr;
    int flags = 0, code = 0;
    Thread* on = nullptr;
};

TEST(StreamEvent, APostedEventFiresOnTheTargetThread) {
    EventStream stream;
    Thread target;
    ASSERT_TRUE(target.Launch());
    stream.PostEvent(&target, 8, 13);
    ASSERT_TRUE(testsupport::waitUntil([&] { return stream.fired.load(); }));
    EXPECT_EQ(stream.from, &stream);
    EXPECT_EQ(stream.flags, 8);
    EXPECT_EQ(stream.code, 13);
    EXPECT_EQ(stream.on, &target);
    target.Halt();
}

TEST(StreamEvent, AThreadWithoutAThreadObjectPostsNothing) {
    EventStream stream;
    std::thread([&] { stream.PostEvent(1, 0); }).join();
    EXPECT_FALSE(stream.fired.load());
}

}  // namespace
