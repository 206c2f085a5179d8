#include "PluginCore/SimpleStreamHelper.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "PluginCore/BrowserStream.h"
#include "PluginCore/PluginEvents/StreamEvents.h"
#include "ScriptingCore/BrowserHost.h"
#include "ScriptingCore/Logging.h"

namespace FB {

namespace {

const HttpHeaderMap noHeaders;
const boost::shared_array<uint8_t> noData;

// A callback's exception has nowhere sensible to go: into the stream's event
// delivery it would reach the browser binding, and it must not cut the
// helper's own bookkeeping short.
void report(const HttpResultCallback& callback, bool success, const HttpHeaderMap& headers,
            const boost::shared_array<uint8_t>& data, size_t size, float percent, bool final) {
    try {
        callback(success, headers, data, size, percent, final);
    } catch (const std::exception& e) {
        logWarning("SimpleStreamHelper", std::string("Download callback failed: ") + e.what(), __FILE__, __LINE__,
                   __PRETTY_FUNCTION__);
    } catch (...) {
        logWarning("SimpleStreamHelper", "Download callback failed", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    }
}

boost::shared_ptr<BrowserHost> mutableHost(const SimpleStreamHelper::HostPtr& host) {
    // The host's services are used, not changed; its operations are simply
    // not declared const.
    return boost::const_pointer_cast<BrowserHost>(host);
}

// A request the plug-in makes itself; a post's header text stays empty, so
// the browser binding writes its own.
BrowserStreamRequest downloadRequest(const URI& uri, const std::string& method, const std::string& postBody,
                                     bool asFile, size_t bufferSize) {
    BrowserStreamRequest request(uri, method, true);
    request.postBody = postBody;
    request.asFile = asFile;
    request.bufferSize = bufferSize;
    return request;
}

}  // namespace

HttpHeaderMap parseHeaderText(const std::string& headerText) {
    HttpHeaderMap headers;
    std::vector<std::string> lines;
    boost::split(lines, headerText, boost::is_any_of("\r\n"));
    for (std::string& line : lines) {
        boost::trim(line);
        const std::string::size_type colon = line.find(':');
        if (line.empty() || colon == std::string::npos) continue;
        // Equal names keep their arrival order: insert goes after them.
        headers.insert(std::make_pair(boost::trim_copy(line.substr(0, colon)),
                                      boost::trim_copy(line.substr(colon + 1))));
    }
    return headers;
}

SimpleStreamHelperPtr SimpleStreamHelper::AsyncGet(const HostPtr& host, const URI& uri,
                                                   const HttpResultCallback& callback, bool asFile,
                                                   size_t bufferSize) {
    BrowserStreamRequest request = downloadRequest(uri, "GET", "", asFile, bufferSize);
    request.resultCallback = callback;
    return StartAsync(host, request);
}

SimpleStreamHelperPtr SimpleStreamHelper::AsyncSubmit(const HostPtr& host, const URI& uri,
                                                      const std::string& postBody,
                                                      const HttpResultCallback& callback, bool asFile,
                                                      size_t bufferSize) {
    BrowserStreamRequest request = downloadRequest(uri, "POST", postBody, asFile, bufferSize);
    request.resultCallback = callback;
    return StartAsync(host, request);
}

SimpleStreamHelperPtr SimpleStreamHelper::StartAsync(const HostPtr& constHost, const BrowserStreamRequest& request) {
    if (!request.resultCallback) throw std::runtime_error("Invalid callback");
    const boost::shared_ptr<BrowserHost> host = mutableHost(constHost);
    if (!host->callerOnMainThread()) {
        const BrowserStreamRequest copy(request);
        return host->runOnMainThread([host, copy] { return StartAsync(host, copy); });
    }
    const BrowserStreamPtr stream = host->openStream(request, false);
    if (!stream) {
        // Nothing will ever arrive: say so now rather than leave the caller
        // waiting for a final call that cannot come.
        report(request.resultCallback, false, noHeaders, noData, 0, 0, true);
        return SimpleStreamHelperPtr();
    }
    return AttachAsync(host, stream, request);
}

SimpleStreamHelperPtr SimpleStreamHelper::AttachAsync(const HostPtr& constHost, const BrowserStreamPtr& stream,
                                                      const BrowserStreamRequest& request) {
    const boost::shared_ptr<BrowserHost> host = mutableHost(constHost);
    if (!host->callerOnMainThread()) {
        const BrowserStreamPtr streamCopy(stream);
        const BrowserStreamRequest copy(request);
        return host->runOnMainThread([host, streamCopy, copy] { return AttachAsync(host, streamCopy, copy); });
    }
    const SimpleStreamHelperPtr helper =
        boost::make_shared<SimpleStreamHelper>(request.resultCallback, request.bufferSize);
    helper->keepSelfAlive(helper);
    try {
        stream->addSink(helper);
    } catch (...) {
        helper->self.reset();  // not attached: nothing would ever free it
        throw;
    }
    return helper;
}

HttpStreamResponsePtr SimpleStreamHelper::BlockingGet(const HostPtr& host, const URI& uri, bool asFile,
                                                      size_t bufferSize) {
    return WaitForResponse(host, downloadRequest(uri, "GET", "", asFile, bufferSize));
}

HttpStreamResponsePtr SimpleStreamHelper::BlockingSubmit(const HostPtr& host, const URI& uri,
                                                         const std::string& postBody, bool asFile,
                                                         size_t bufferSize) {
    return WaitForResponse(host, downloadRequest(uri, "POST", postBody, asFile, bufferSize));
}

SimpleStreamHelper::SimpleStreamHelper(const HttpResultCallback& resultCallback, size_t size)
    : blockSize(size ? size : BrowserStreamRequest::defaultBufferSize), callback(resultCallback) {}

SimpleStreamHelper::~SimpleStreamHelper() {}

void SimpleStreamHelper::keepSelfAlive(const SimpleStreamHelperPtr& helper) { self = helper; }

bool SimpleStreamHelper::appendPiece(const StreamDataArrivedEvent& evt) {
    // Pieces come in stream order; any other offset (a gap, a repeat, a
    // negative offset turned unsigned) would land outside the blocks.
    if (evt.streamOffset != received) return false;
    const uint8_t* source = static_cast<const uint8_t*>(evt.bytes);
    size_t position = received;
    size_t rest = evt.byteCount;
    while (rest > 0) {
        const size_t inBlock = position % blockSize;
        if (inBlock == 0) blocks.push_back(Bytes(new uint8_t[blockSize]));
        const size_t count = std::min(rest, blockSize - inBlock);
        std::memcpy(blocks.back().get() + inBlock, source, count);
        source += count;
        rest -= count;
        position += count;
    }
    received = position;
    return true;
}

SimpleStreamHelper::Bytes SimpleStreamHelper::joinBlocks() {
    Bytes all(new uint8_t[received]);
    size_t offset = 0;
    while (!blocks.empty()) {
        const size_t count = std::min(blockSize, received - offset);
        std::memcpy(all.get() + offset, blocks.front().get(), count);
        offset += count;
        blocks.pop_front();  // each block goes as soon as it is copied
    }
    return all;
}

bool SimpleStreamHelper::handleData(StreamDataArrivedEvent* evt, BrowserStream*) {
    if (finished) return false;
    bool taken;
    try {
        taken = appendPiece(*evt);
    } catch (const std::bad_alloc&) {
        taken = false;
    }
    if (!taken) {
        blocks.clear();
        finish(false, noHeaders, noData, received);
    } else if (callback) {
        report(callback, true, noHeaders, noData, 0, evt->percent, false);
    }
    return false;
}

bool SimpleStreamHelper::handleCompleted(StreamCompletedEvent* evt, BrowserStream* stream) {
    if (finished) return false;
    if (!evt->succeeded) {
        finish(false, noHeaders, noData, received);
        return false;
    }
    try {
        if (!joined) joined = joinBlocks();
    } catch (const std::bad_alloc&) {
        blocks.clear();
        finish(false, noHeaders, noData, received);
        return false;
    }
    finish(true, parseHeaderText(stream->headerText()), joined, received);
    return false;
}

void SimpleStreamHelper::finish(bool success, const HttpHeaderMap& headers, const Bytes& data, size_t size) {
    finished = true;
    const HttpResultCallback last(callback);
    callback.clear();
    // Our last owner may be this reference; the stream's delivery holds us
    // for the rest of the call, and so does this local until we return.
    const SimpleStreamHelperPtr keep = self;
    self.reset();
    if (last) report(last, success, headers, data, size, 0, true);
}

}  // namespace FB

// The waiter of one synchronous download. Shared with the helper's callback
// rather than kept on the waiting thread's stack: a waiter that gives up
// (the host shutting down while it waits) must leave nothing behind that the
// download's final call could still write to.
struct SyncHTTPHelper {
    void takeResult(bool success, const FB::HttpHeaderMap& headers, const boost::shared_array<uint8_t>& data,
                    size_t size, float, bool final) {
        if (!final) return;
        boost::lock_guard<boost::mutex> lock(mutex);
        response = boost::make_shared<FB::HttpStreamResponse>(FB::HttpStreamResponse{success, headers, data, size});
        done = true;
        condition.notify_all();
    }

    bool done = false;
    boost::mutex mutex;
    boost::condition_variable condition;
    FB::HttpStreamResponsePtr response;
};

namespace FB {

HttpStreamResponsePtr SimpleStreamHelper::WaitForResponse(const HostPtr& host, const BrowserStreamRequest& request) {
    // The data can only arrive on the main thread: waiting there would wait
    // for ever.
    if (host->callerOnMainThread()) return HttpStreamResponsePtr();
    try {
        const boost::shared_ptr<SyncHTTPHelper> waiter = boost::make_shared<SyncHTTPHelper>();
        BrowserStreamRequest copy(request);
        copy.resultCallback = [waiter](bool success, const HttpHeaderMap& headers, const Bytes& data, size_t size,
                                       float percent, bool final) {
            waiter->takeResult(success, headers, data, size, percent, final);
        };
        const SimpleStreamHelperPtr helper = StartAsync(host, copy);
        boost::unique_lock<boost::mutex> lock(waiter->mutex);
        // A stream the browser never opened reports no end when the host
        // shuts down: look at the host every step rather than wait for ever.
        while (!waiter->done) {
            if (host->isShuttingDown()) return HttpStreamResponsePtr();
            waiter->condition.timed_wait(lock, boost::posix_time::milliseconds(10));
        }
        return waiter->response;
    } catch (const std::exception&) {
        return HttpStreamResponsePtr();
    }
}

}  // namespace FB
