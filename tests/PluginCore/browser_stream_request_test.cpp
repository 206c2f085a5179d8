/*
 * Checks BrowserStreamRequest. A request built from an address, a method and the acceptance flag
 * gets defaults for every other field. A copy shares the sink pointer and keeps its own copy of
 * the result callback.
 */
#include "PluginCore/BrowserStreamRequest.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "recording_sink.h"

namespace {

TEST(BrowserStreamRequestTest, RequestFromAnAddressAndGetAsksForNothingElse) {
    const FB::BrowserStreamRequest request(FB::URI("http://dl.example.test/pkg.rpm"), "GET", true);
    EXPECT_EQ("dl.example.test", request.targetUri.host);
    EXPECT_EQ("GET", request.httpMethod);
    EXPECT_TRUE(request.acceptedByPlugin);
    // The default buffer size is 128 KiB, that is 131072 bytes.
    EXPECT_EQ(131072u, request.bufferSize);
    EXPECT_FALSE(request.seekRequested);
    EXPECT_FALSE(request.asFile);
    EXPECT_FALSE(request.eventSink);
    EXPECT_FALSE(request.resultCallback);
    EXPECT_TRUE(request.extraHeaders.empty());
    EXPECT_EQ(0, request.lastModifiedTime);
    EXPECT_EQ("", request.postBody);
    EXPECT_EQ("", request.postHeaderText);
}

TEST(BrowserStreamRequestTest, CopySharesTheSinkAndCopiesTheCallback) {
    eventtest::Journal journal;
    FB::BrowserStreamRequest request(FB::URI("http://a.test/"), "POST", false);
    request.eventSink = eventtest::makeSink("s", journal);
    int calls = 0;
    request.resultCallback = [&calls](bool, const FB::HttpHeaderMap&, const boost::shared_array<uint8_t>&,
                                      size_t, float, bool) { ++calls; };
    request.postBody = "a=1";

    const FB::BrowserStreamRequest copy = request;
    // Clearing the original's callback after copying shows that the copy kept its own callable.
    // That callable still increases calls through the captured reference.
    request.resultCallback = FB::HttpResultCallback();
    // Both requests hold the same sink pointer: the shared_ptr is shared and the sink itself is
    // not duplicated.
    EXPECT_EQ(request.eventSink, copy.eventSink);
    ASSERT_TRUE(copy.resultCallback);
    copy.resultCallback(true, FB::HttpHeaderMap(), boost::shared_array<uint8_t>(), 0, 0, true);
    EXPECT_EQ(1, calls);
    EXPECT_EQ("POST", copy.httpMethod);
    EXPECT_FALSE(copy.acceptedByPlugin);
    EXPECT_EQ("a=1", copy.postBody);
}

}  // namespace
