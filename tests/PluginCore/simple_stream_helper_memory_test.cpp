// The download helper when memory runs out. This program replaces the array
// allocation so that one chosen size can be refused.
#include "PluginCore/SimpleStreamHelper.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <new>

#include "download_recorder.h"
#include "fake_stream.h"
#include "support/fake_browser_host.h"

namespace {

// Zero means nothing is refused, because operator new[] ignores size 0; after one refusal the
// value is reset, so only a single allocation fails.
size_t refusedSize = 0;  // the next array of this many bytes is refused

}  // namespace

// Takes the place of the global array allocation for the whole test program, so arrays allocated
// inside the helper pass through here and one chosen size can be made to fail.
void* operator new[](size_t size) {
    if (size != 0 && size == refusedSize) {
        refusedSize = 0;
        throw std::bad_alloc();
    }
    // A zero-byte request still gets one byte, so each array allocation returns a distinct pointer
    // that is not null.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
// Both array delete forms must free with std::free, because the arrays came from malloc above.
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }

namespace {

class DownloadOutOfMemory : public testing::Test {
protected:
    DownloadOutOfMemory() {
        host->streamMaker = [this](const FB::BrowserStreamRequest& request) {
            auto stream = boost::make_shared<eventtest::FakeStream>("http://quillmark.test/i.rpm", true, false,
                                                                    request.bufferSize);
            made = stream;
            return FB::BrowserStreamPtr(stream);
        };
    }
    boost::weak_ptr<FB::SimpleStreamHelper> start(size_t blockSize) {
        boost::weak_ptr<FB::SimpleStreamHelper> helper = FB::SimpleStreamHelper::AsyncGet(
            host, FB::URI::parse("http://quillmark.test/i.rpm"), recorder.callback(), true, blockSize);
        // The stream exists only after AsyncGet has run streamMaker, so it is opened here rather
        // than in the constructor.
        made.lock()->open();
        return helper;
    }
    void expectOneFailedFinal(size_t received) {
        ASSERT_EQ(1u, recorder.finalCalls());
        const downloadtest::ResultCall& last = recorder.calls.back();
        EXPECT_TRUE(last.final);
        EXPECT_FALSE(last.success);
        EXPECT_FALSE(last.hasData);
        EXPECT_EQ(received, last.size);
    }

    boost::shared_ptr<testsupport::FakeBrowserHost> host = boost::make_shared<testsupport::FakeBrowserHost>();
    boost::weak_ptr<eventtest::FakeStream> made;
    downloadtest::DownloadRecorder recorder;
};

TEST_F(DownloadOutOfMemory, NoRoomForTheJoinedDataFailsTheDownload) {
    boost::weak_ptr<FB::SimpleStreamHelper> helper = start(64);
    // With 64-byte blocks, 1000 bytes fill fifteen full blocks and 40 bytes of a sixteenth, so
    // only an array of all 1000 bytes can match the refused size.
    made.lock()->data(std::string(1000, 'a'), 0, 100);
    refusedSize = 1000;
    EXPECT_NO_THROW(made.lock()->complete(true));
    EXPECT_EQ(0u, refusedSize);  // the join asked
    expectOneFailedFinal(1000);
    EXPECT_TRUE(helper.expired());
}

TEST_F(DownloadOutOfMemory, NoRoomForANewBlockFailsTheDownload) {
    boost::weak_ptr<FB::SimpleStreamHelper> helper = start(4096);
    // The first 4096-byte piece fills one whole block, so the next piece at offset 4096 needs a
    // fresh 4096-byte block, and that allocation is the refused one.
    made.lock()->data(std::string(4096, 'a'), 0, 50);
    refusedSize = 4096;
    EXPECT_NO_THROW(made.lock()->data(std::string(10, 'b'), 4096, 60));
    EXPECT_EQ(0u, refusedSize);
    expectOneFailedFinal(4096);
    EXPECT_TRUE(helper.expired());
    // The failed helper is already gone, so this later completion adds no second final call.
    made.lock()->complete(true);
    EXPECT_EQ(1u, recorder.finalCalls());
}

}  // namespace
