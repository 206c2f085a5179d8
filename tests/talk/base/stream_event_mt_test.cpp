// A stream event posted to a thread fires the stream's EventSignal on that
// thread, and a receiver may delete the stream on its event.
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

// The everyday form of a signal whose owner dies during its emission: a
// receiver deletes the stream on its close event. The receivers after it
// are not called, nothing touches the freed stream or its signal
// (AddressSanitizer), and nothing leaks (LeakSanitizer).
TEST(StreamEvent, AReceiverMayDeleteTheStreamOnItsCloseEvent) {
    const int kClosed = 8;
    struct Owner : sigslot::has_slots<> {
        std::atomic<int> closed{0}, later{0};
        void OnEvent(StreamInterface* stream, int events, int) {
            if (events & kClosed) {
                delete stream;
                ++closed;
            }
        }
        void OnLater(StreamInterface*, int, int) { ++later; }
    } owner;
    Thread target;
    ASSERT_TRUE(target.Launch());
    EventStream* stream = new EventStream;
    stream->EventSignal.Connect(&owner, &Owner::OnEvent);
    stream->EventSignal.Connect(&owner, &Owner::OnLater);
    stream->PostEvent(&target, 1, 0);
    stream->PostEvent(&target, kClosed, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return owner.closed == 1; }));
    target.Halt();
    EXPECT_EQ(1, owner.later);  // the first event only
}

TEST(StreamEvent, AThreadWithoutAThreadObjectPostsNothing) {
    EventStream stream;
    std::thread([&] { stream.PostEvent(1, 0); }).join();
    EXPECT_FALSE(stream.fired.load());
}

}  // namespace
