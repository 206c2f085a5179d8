// The browser's streams for the framework's stream requests.
#include "NpapiCore/NpapiBrowserHost.h"

#include "NpapiCore/NpapiStream.h"
#include "PluginCore/BrowserStreamRequest.h"
#include "PluginCore/PluginEvents/StreamEvents.h"

#include <algorithm>

#include <boost/make_shared.hpp>

namespace FB {
namespace Npapi {

// Builds the single buffer NPN_PostURLNotify takes with file false: headers, a blank line, then
// the body. Without header text, a form-urlencoded type and the body's length stand in, so a body
// "a=1" gives "Content-type: application/x-www-form-urlencoded\nContent-Length: 3\n\na=1".
std::string npapiPostBlock(const BrowserStreamRequest& request) {
    std::string block = request.postHeaderText;
    if (block.empty())
        block = "Content-type: application/x-www-form-urlencoded\nContent-Length: " +
                std::to_string(request.postBody.size());
    block += "\n\n";
    block += request.postBody;
    return block;
}

BrowserStreamPtr NpapiBrowserHost::makeStream(const BrowserStreamRequest& request) {
    const std::string url = request.targetUri.format(true);
    const NpapiStreamPtr stream = boost::make_shared<NpapiStream>(url, request.asFile, request.seekRequested,
                                                                  request.bufferSize, selfPtr());
    if (request.eventSink) stream->addSink(request.eventSink);
    // The browser hands the stream's address back as the NPStream's
    // notifyData and to NPP_URLNotify.
    NPError result;
    // Any method other than exactly "GET" is sent as a POST.
    if (request.httpMethod == "GET") {
        result = npnGetURLNotify(url.c_str(), nullptr, stream.get());
    } else {
        const std::string block = npapiPostBlock(request);
        result = npnPostURLNotify(url.c_str(), nullptr, static_cast<uint32_t>(block.size()), block.data(), false,
                                  stream.get());
    }
    // A refused request returns an empty pointer before keepAlive and rememberStream run, so that
    // stream is neither kept alive nor tracked.
    if (result != NPERR_NO_ERROR) return BrowserStreamPtr();
    stream->keepAlive();
    rememberStream(stream);
    // Sinks hear of the stream only once the browser has accepted the request.
    StreamCreatedEvent created(stream.get());
    stream->notifySinks(&created);
    return stream;
}

// Expired entries are pruned on each insertion, so the list holds only streams still alive
// somewhere. madeStreams must be mutable, since this method is const.
void NpapiBrowserHost::rememberStream(const NpapiStreamPtr& stream) const {
    madeStreams.erase(std::remove_if(madeStreams.begin(), madeStreams.end(),
                                     [](const boost::weak_ptr<NpapiStream>& s) { return s.expired(); }),
                      madeStreams.end());
    madeStreams.push_back(stream);
}

void NpapiBrowserHost::releaseStreams() {
    std::vector<boost::weak_ptr<NpapiStream>> streams;
    // The member is emptied before any stream is told, so nothing the streams' handlers do to
    // madeStreams can disturb this loop.
    streams.swap(madeStreams);
    for (const boost::weak_ptr<NpapiStream>& weak : streams) {
        const NpapiStreamPtr stream = weak.lock();
        if (!stream) continue;
        stream->reportCompleted(false);  // its reader waits for an end
        stream->markBrowserDestroyed();
        stream->markUrlNotified();
    }
}

// The browser has already opened this stream: nothing is requested here, and it is never delivered
// as a file.
BrowserStreamPtr NpapiBrowserHost::_createUnsolicitedStream(const BrowserStreamRequest& request) const {
    const NpapiStreamPtr stream = boost::make_shared<NpapiStream>(
        request.targetUri.format(true), false, request.seekRequested, request.bufferSize, selfPtr());
    stream->keepAlive();
    stream->markUrlNotified();  // the browser sends no URL notification for its own streams
    rememberStream(stream);
    StreamCreatedEvent created(stream.get());
    stream->notifySinks(&created);
    return stream;
}

}  // namespace Npapi
}  // namespace FB
