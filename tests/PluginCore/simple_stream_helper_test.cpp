/*
 * Tests SimpleStreamHelper downloads against a FakeBrowserHost whose browser records each request
 * and makes a FakeStream for it. Each test then drives that stream by hand, opening it, feeding
 * pieces at chosen offsets and completing it, while a DownloadRecorder captures every callback.
 * The fixture holds the stream only weakly, so whether the helper and stream expire shows who owns
 * them. The checks cover progress calls, the joined final data, failures from bad offsets or
 * refused streams, POST requests, waiting on the main thread, and header text parsing.
 */
#include "PluginCore/SimpleStreamHelper.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "PluginCore/BrowserStreamRequest.h"
#include "download_recorder.h"
#include "fake_stream.h"
#include "support/fake_browser_host.h"

namespace {

using downloadtest::DownloadRecorder;
using downloadtest::ResultCall;
using eventtest::FakeStream;
using testsupport::FakeBrowserHost;

// Case sizes sit around this default block size so that pieces end exactly on a block end, just
// before it or just after it.
const size_t kBlock = FB::BrowserStreamRequest::defaultBufferSize;

// A host whose browser makes a fake stream for every request and remembers
// the requests; the test holds the streams only weakly, as the update engine
// does, so the keeper and the helper are their owners.
class Download : public testing::Test {
protected:
    Download() {
        host->streamMaker = [this](const FB::BrowserStreamRequest& request) {
            requests.push_back(request);
            auto stream = boost::make_shared<FakeStream>(request.targetUri.format(true), request.asFile,
                                                         request.seekRequested, request.bufferSize);
            // The status line and blank line are part of this header text, but only Content-Type
            // reaches the final call's headers.
            stream->setHeaderText("HTTP/1.1 200 OK\r\nContent-Type: application/x-rpm\r\n\r\n");
            made = stream;
            return FB::BrowserStreamPtr(stream);
        };
    }

    // Starts a download and drops the helper pointer at once.
    boost::weak_ptr<FB::SimpleStreamHelper> start(size_t blockSize = kBlock) {
        // Only a weak pointer is returned, so from here on the helper stays alive only through its
        // stream and the keeper.
        boost::weak_ptr<FB::SimpleStreamHelper> helper =
            FB::SimpleStreamHelper::AsyncGet(host, FB::URI::parse("http://quillmark.test/installer.rpm"),
                                             recorder.callback(), true, blockSize);
        return helper;
    }
    boost::shared_ptr<FakeStream> stream() { return made.lock(); }

    boost::shared_ptr<FakeBrowserHost> host = boost::make_shared<FakeBrowserHost>();
    std::vector<FB::BrowserStreamRequest> requests;
    boost::weak_ptr<FakeStream> made;
    DownloadRecorder recorder;
};

// A failed final call carries no headers and no data, reports percent 0, and gives as its size the
// bytes accepted before the failure.
void expectFailedFinal(const ResultCall& call, size_t received) {
    EXPECT_FALSE(call.success);
    EXPECT_TRUE(call.headers.empty());
    EXPECT_FALSE(call.hasData);
    EXPECT_EQ(received, call.size);
    EXPECT_EQ(0.0f, call.percent);
    EXPECT_TRUE(call.final);
}

TEST_F(Download, AnyPieceSizesGiveTheSameBytesOneProgressCallPerPieceAndOneFinalCall) {
    struct Case {
        size_t total;
        size_t blockSize;
    } cases[] = {
        {0, kBlock},          {1, kBlock},          {kBlock - 1, kBlock},     {kBlock, kBlock},
        {kBlock + 1, kBlock}, {3 * 1024 * 1024 + 17, kBlock}, {1000, 7}, {kBlock + 5, 0},  // 0: the default
    };
    // A fixed seed makes every run cut the same pieces, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " bytes in blocks of " + std::to_string(c.blockSize));
        recorder.calls.clear();
        std::string content(c.total, '\0');
        for (char& byte : content) byte = static_cast<char>(random());

        boost::weak_ptr<FB::SimpleStreamHelper> helper = start(c.blockSize);
        ASSERT_FALSE(helper.expired());
        ASSERT_TRUE(stream());
        stream()->open();
        // Pieces from empty to a little over two blocks, so they start and
        // end anywhere in a block and cross block ends.
        std::uniform_int_distribution<size_t> pieceSize(0, 2 * kBlock + 3);
        std::vector<float> percents;
        size_t offset = 0;
        do {
            // One piece in four is empty, and each size is clamped to the bytes that remain. For
            // total 0, the do-while still sends one empty piece, so there is always at least one
            // progress call. For total 1 and a drawn size of 5, the piece is min(1, 5) = 1.
            const size_t size = std::min(c.total - offset, random() % 4 == 0 ? size_t(0) : pieceSize(random));
            // Percent counts the bytes including this piece. An empty download reports 100 so that
            // nothing is divided by zero.
            percents.push_back(c.total ? 100.0f * float(offset + size) / float(c.total) : 100.0f);
            stream()->data(content.substr(offset, size), offset, percents.back());
            offset += size;
        } while (offset < c.total);
        stream()->complete(true);

        // Each data call gives exactly one progress call, and completion adds one final call.
        ASSERT_EQ(percents.size() + 1, recorder.calls.size());
        for (size_t i = 0; i < percents.size(); ++i) {
            const ResultCall& call = recorder.calls[i];
            EXPECT_TRUE(call.success && !call.final && !call.hasData && call.headers.empty() && call.size == 0);
            EXPECT_EQ(percents[i], call.percent);
        }
        const ResultCall& last = recorder.calls.back();
        EXPECT_TRUE(last.success);
        EXPECT_TRUE(last.final);
        EXPECT_TRUE(last.hasData);  // also for 0 bytes: a zero-length buffer
        EXPECT_EQ(c.total, last.size);
        EXPECT_TRUE(last.data == content);
        EXPECT_EQ(0.0f, last.percent);
        const FB::HttpHeaderMap headers{{"Content-Type", "application/x-rpm"}};
        EXPECT_EQ(headers, last.headers);
        // Helper and stream are gone once the final call is made.
        EXPECT_TRUE(helper.expired());
        EXPECT_TRUE(made.expired());
    }
}

// After the first 10 bytes the only offset accepted is 10. Offset 11 leaves a gap, while 0 and 5
// repeat bytes already received. size_t(-1) and -kBlock wrap around to huge unsigned offsets.
TEST_F(Download, APieceAtAnyOffsetButTheEndSoFarFailsTheDownload) {
    struct Case {
        const char* what;
        size_t offset;
    } cases[] = {
        {"a gap", 11}, {"a repeat", 0}, {"a repeat inside", 5},
        {"a negative offset", static_cast<size_t>(-1)}, {"a large negative offset", static_cast<size_t>(-kBlock)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.calls.clear();
        boost::weak_ptr<FB::SimpleStreamHelper> helper = start(8);
        const boost::shared_ptr<FakeStream> raw = stream();
        raw->open();
        raw->data("0123456789", 0, 10);
        raw->data(std::string(300, 'x'), c.offset, 50);
        ASSERT_EQ(2u, recorder.calls.size());
        EXPECT_FALSE(recorder.calls[0].final);
        // The size is 10 because the bytes of the rejected piece are not counted.
        expectFailedFinal(recorder.calls[1], 10);
        EXPECT_TRUE(helper.expired());
        // The rest of the stream reaches nobody.
        raw->data(std::string(5, 'y'), 10, 60);
        raw->complete(true);
        EXPECT_EQ(2u, recorder.calls.size());
    }
}

// A completion reporting failure still gives the 1000 bytes received, in one failed final call
// that follows the single progress call.
TEST_F(Download, ACutOffDownloadReportsTheBytesReceivedOnce) {
    boost::weak_ptr<FB::SimpleStreamHelper> helper = start();
    stream()->open();
    stream()->data(std::string(1000, 'a'), 0, 0);
    stream()->complete(false);
    ASSERT_EQ(2u, recorder.calls.size());
    expectFailedFinal(recorder.calls[1], 1000);
    EXPECT_TRUE(helper.expired());
}

// Both callbacks throw, but the exceptions stay inside the helper. The two progress calls and the
// final call are still made, and the 4-byte blocks are still joined into ten bytes.
TEST_F(Download, AThrowingCallbackNeitherReachesTheStreamNorKeepsTheHelper) {
    recorder.throwOnProgress = true;
    recorder.throwOnFinal = true;
    boost::weak_ptr<FB::SimpleStreamHelper> helper = start(4);
    stream()->open();
    EXPECT_NO_THROW(stream()->data("abcdef", 0, 50));
    EXPECT_NO_THROW(stream()->data("ghij", 6, 100));
    EXPECT_NO_THROW(stream()->complete(true));
    ASSERT_EQ(3u, recorder.calls.size());
    EXPECT_EQ("abcdefghij", recorder.calls[2].data);
    EXPECT_TRUE(helper.expired());
    EXPECT_TRUE(made.expired());
    // A later completion (the stream is gone, but the shape of a second one
    // from the browser) makes no further call: shown above by the count.
}

TEST_F(Download, TheHelperLivesUntilCompletionAfterItsCallerLetGo) {
    boost::weak_ptr<FB::SimpleStreamHelper> helper = start();
    ASSERT_FALSE(helper.expired());
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].httpMethod);
    EXPECT_TRUE(requests[0].asFile);
    EXPECT_FALSE(requests[0].eventSink);
    // The helper holds the stream it reads, the keeper keeps it too.
    EXPECT_EQ(FB::BrowserStreamPtr(stream()), helper.lock()->heldStream());
    // The stream reports two sink entries attached to it.
    EXPECT_EQ(2u, stream()->sinkEntries());
    stream()->open();
    EXPECT_FALSE(helper.expired());
    stream()->complete(true);
    EXPECT_TRUE(helper.expired());
    EXPECT_EQ(1u, recorder.finalCalls());
}

// With no stream maker the browser refuses the request: AsyncGet returns no helper and makes the
// failed final call with 0 bytes before it returns.
TEST_F(Download, AStreamTheBrowserRefusesGivesTheFailedFinalCallAtOnce) {
    host->streamMaker = nullptr;
    EXPECT_FALSE(start().lock());
    ASSERT_EQ(1u, recorder.calls.size());
    expectFailedFinal(recorder.calls[0], 0);
}

// An empty callback throws before the browser is asked for any stream, which is why requests stays
// empty.
TEST_F(Download, AnEmptyCallbackIsRefusedBeforeAnythingIsOpened) {
    try {
        FB::SimpleStreamHelper::AsyncGet(host, FB::URI::parse("http://quillmark.test/"), FB::HttpResultCallback(),
                                         true, kBlock);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Invalid callback", e.what());
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(Download, PostsCarryTheirBody) {
    FB::SimpleStreamHelper::AsyncSubmit(host, FB::URI::parse("http://quillmark.test/form"), "a=1&b=2",
                                        recorder.callback(), false, 4096);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].httpMethod);
    EXPECT_EQ("a=1&b=2", requests[0].postBody);
    EXPECT_EQ("", requests[0].postHeaderText);
    EXPECT_EQ(4096u, requests[0].bufferSize);
    // Ending the stream with a failure releases the helper made for this POST.
    stream()->complete(false);
}

TEST_F(Download, WaitingOnTheMainThreadAnswersAtOnceWithoutAResult) {
    // On the main thread, BlockingGet returns no result at once and makes no request.
    EXPECT_FALSE(FB::SimpleStreamHelper::BlockingGet(host, FB::URI::parse("http://quillmark.test/"), false, kBlock));
    EXPECT_TRUE(requests.empty());
}

// Lines may end in CRLF, LF or a lone CR. The status line, blank lines and lines with no colon are
// dropped. A line is split at its first colon, so the port in Location stays in the value, and
// both name and value are trimmed.
TEST(HeaderText, LinesBecomeTrimmedNameValuePairsInArrivalOrder) {
    const FB::HttpHeaderMap parsed = FB::parseHeaderText(
        "HTTP/1.1 200 OK\r\n"
        "Content-Type: text/html\r\n"
        "  X-Spaced  :   value with blanks  \r\n"
        "Location: http://quillmark.test:8080/a\r\n"
        "Set-Cookie: a=1\n"
        "\n"
        "Set-Cookie: b=2\r"
        "no colon here\r\n");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Content-Type", "text/html"},
        {"Location", "http://quillmark.test:8080/a"},
        {"Set-Cookie", "a=1"},
        {"Set-Cookie", "b=2"},
        {"X-Spaced", "value with blanks"},
    };
    // The map's own order lists entries by name, and the two Set-Cookie entries keep their arrival
    // order.
    const std::vector<std::pair<std::string, std::string>> got(parsed.begin(), parsed.end());
    EXPECT_EQ(expected, got);
    EXPECT_TRUE(FB::parseHeaderText("").empty());
}

}  // namespace
