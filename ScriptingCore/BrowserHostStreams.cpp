// The host's stream operations: every stream they obtain from the browser
// binding goes to the stream keeper, which holds it until it completes.
#include "ScriptingCore/BrowserHost.h"

#include "PluginCore/BrowserStream.h"
#include "PluginCore/BrowserStreamManager.h"
#include "PluginCore/BrowserStreamRequest.h"
#include "PluginCore/SimpleStreamHelper.h"
#include "ScriptingCore/URI.h"

namespace FB {

namespace {

BrowserStreamRequest plainRequest(const std::string& url, const std::string& method,
                                  const boost::shared_ptr<PluginEventSink>& sink, bool asFile, bool seekRequested,
                                  size_t bufferSize) {
    BrowserStreamRequest request(URI::parse(url), method, true);
    request.eventSink = sink;
    request.asFile = asFile;
    request.seekRequested = seekRequested;
    request.bufferSize = bufferSize;
    return request;
}

}  // namespace

BrowserStreamPtr BrowserHost::openStream(const BrowserStreamRequest& request, bool allowHelper) {
    requireMainThread();
    if (allowHelper && request.resultCallback && !request.eventSink) {
        // The helper opens its stream through here again, without the helper.
        const SimpleStreamHelperPtr helper = SimpleStreamHelper::StartAsync(shared_from_this(), request);
        return helper ? helper->heldStream() : BrowserStreamPtr();
    }
    // After shutdown there is no keeper: a stream made now would never be
    // closed, and its sinks never told.
    if (!streamKeeper) return BrowserStreamPtr();
    const BrowserStreamPtr stream = makeStream(request);
    if (stream) streamKeeper->keepStream(stream);
    return stream;
}

BrowserStreamPtr BrowserHost::openGetStream(const std::string& url, const boost::shared_ptr<PluginEventSink>& sink,
                                            bool asFile, bool seekRequested, size_t bufferSize) {
    return openStream(plainRequest(url, "GET", sink, asFile, seekRequested, bufferSize), true);
}

BrowserStreamPtr BrowserHost::openPostStream(const std::string& url, const boost::shared_ptr<PluginEventSink>& sink,
                                             const std::string& postBody, bool asFile, bool seekRequested,
                                             size_t bufferSize) {
    BrowserStreamRequest request = plainRequest(url, "POST", sink, asFile, seekRequested, bufferSize);
    request.postBody = postBody;
    return openStream(request, true);
}

BrowserStreamPtr BrowserHost::openUnsolicitedStream(const BrowserStreamRequest& request) {
    requireMainThread();
    if (!streamKeeper) return BrowserStreamPtr();
    const BrowserStreamPtr stream = _createUnsolicitedStream(request);
    if (stream) streamKeeper->keepStream(stream);
    return stream;
}

}  // namespace FB
