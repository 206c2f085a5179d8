#pragma once
// Downloads one URL through a browser stream into memory and reports to an
// HttpResultCallback: one progress call per piece of data the browser
// delivers (true, no headers, no data, 0, the piece's percentage, false),
// then exactly one final call: (true, the response headers, all the data in
// one buffer, its size, 0, true) on success, (false, no headers, no data, the
// bytes received so far, 0, true) otherwise. The final call is also the
// failed one when the browser refuses the stream, when a piece arrives at any
// offset but the end of the data so far, or when memory runs out.
//
// The helper attaches itself to its stream as a sink and keeps itself alive
// until the final call, so the caller may drop the pointer it gets at once.
// Data are gathered in fixed blocks (the request's buffer size, 131,072 bytes
// when that is 0) and copied once into one buffer of the exact size at the
// end; no buffer ever grows.
//
// All helper work and every callback call happen on the browser's main
// thread; the static entry points may be called from any thread and carry
// the start there. An exception a callback raises is caught and dropped, so
// that it neither reaches the browser nor keeps the helper alive.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include <boost/shared_array.hpp>
#include <boost/shared_ptr.hpp>

#include "PluginCore/BrowserStreamRequest.h"
#include "PluginCore/DefaultBrowserStreamHandler.h"
#include "PluginCore/HttpTypes.h"

namespace FB {

class BrowserHost;
class URI;

class SimpleStreamHelper;
typedef boost::shared_ptr<SimpleStreamHelper> SimpleStreamHelperPtr;

// The result of a synchronous download.
struct HttpStreamResponse {
    bool success;
    HttpHeaderMap headers;
    boost::shared_array<uint8_t> data;
    size_t size;
};
typedef boost::shared_ptr<HttpStreamResponse> HttpStreamResponsePtr;

// Name/value pairs of an HTTP header block, one per line ("\r" and "\n" both
// end a line); lines without ":" (the status line) are skipped, names and
// values trimmed, the value taken whole after the first ":".
HttpHeaderMap parseHeaderText(const std::string& headerText);

class SimpleStreamHelper : public DefaultBrowserStreamHandler {
public:
    typedef boost::shared_ptr<const BrowserHost> HostPtr;

    // A "GET" (or "POST" of postBody) download of uri. std::runtime_error
    // "Invalid callback" for an empty callback, before anything is opened.
    // Answers the started helper, or an empty pointer when the browser
    // refused the stream (the failed final call has then been made).
    static SimpleStreamHelperPtr AsyncGet(const HostPtr& host, const URI& uri, const HttpResultCallback& callback,
                                          bool asFile = false,
                                          size_t bufferSize = BrowserStreamRequest::defaultBufferSize);
    static SimpleStreamHelperPtr AsyncSubmit(const HostPtr& host, const URI& uri, const std::string& postBody,
                                             const HttpResultCallback& callback, bool asFile = false,
                                             size_t bufferSize = BrowserStreamRequest::defaultBufferSize);
    // Opens the request's stream through the host (kept by its stream keeper)
    // and attaches a helper reporting to the request's callback. Off the main
    // thread it waits for the main thread to do it, and raises what that
    // raised (FB::script_error).
    static SimpleStreamHelperPtr StartAsync(const HostPtr& host, const BrowserStreamRequest& request);
    // Attaches a helper to a stream that is already there (one the browser
    // started). boost::bad_weak_ptr when no shared pointer owns the stream.
    static SimpleStreamHelperPtr AttachAsync(const HostPtr& host, const BrowserStreamPtr& stream,
                                             const BrowserStreamRequest& request);

    // Synchronous forms, for threads other than the main thread: they block
    // until the download has ended or the host shuts down. An empty result
    // when the download could not be started, when the host shuts down first,
    // and at once on the main thread, where waiting would stop the very
    // thread the data arrive on.
    static HttpStreamResponsePtr BlockingGet(const HostPtr& host, const URI& uri, bool asFile = false,
                                             size_t bufferSize = BrowserStreamRequest::defaultBufferSize);
    static HttpStreamResponsePtr BlockingSubmit(const HostPtr& host, const URI& uri, const std::string& postBody,
                                                bool asFile = false,
                                                size_t bufferSize = BrowserStreamRequest::defaultBufferSize);
    static HttpStreamResponsePtr WaitForResponse(const HostPtr& host, const BrowserStreamRequest& request);

    SimpleStreamHelper(const HttpResultCallback& callback, size_t blockSize);
    ~SimpleStreamHelper() override;

    // The reference through which the helper owns itself until its final call.
    void keepSelfAlive(const SimpleStreamHelperPtr& self);

    bool handleData(StreamDataArrivedEvent* evt, BrowserStream* stream) override;
    bool handleCompleted(StreamCompletedEvent* evt, BrowserStream* stream) override;

private:
    typedef boost::shared_array<uint8_t> Bytes;

    // Gathers one piece; false when it cannot be taken.
    bool appendPiece(const StreamDataArrivedEvent& evt);
    // All blocks copied into one buffer of the bytes received; frees them.
    Bytes joinBlocks();
    // The last call: the callback and the self reference leave the helper
    // first, so that neither a throwing callback nor a callback that starts
    // again can keep them.
    void finish(bool success, const HttpHeaderMap& headers, const Bytes& data, size_t size);

    std::list<Bytes> blocks;
    Bytes joined;
    size_t blockSize;
    size_t received = 0;
    HttpResultCallback callback;
    SimpleStreamHelperPtr self;
    bool finished = false;
};

}  // namespace FB
