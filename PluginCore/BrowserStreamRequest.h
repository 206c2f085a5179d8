#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "PluginCore/HttpTypes.h"
#include "PluginCore/PluginEventSink.h"
#include "ScriptingCore/URI.h"

namespace FB {

// What a stream is asked for with: address, method, delivery options and who
// receives the data. A plain value: copies share the sink and copy the
// callback.
struct BrowserStreamRequest {
    static constexpr size_t defaultBufferSize = 131072;

    // accepted: true for every request the plug-in makes itself; false for a
    // stream the browser started, until the plug-in core accepts it.
    BrowserStreamRequest(const URI& uri, const std::string& method, bool accepted)
        : targetUri(uri), httpMethod(method), acceptedByPlugin(accepted) {}

    URI targetUri;
    std::string httpMethod;         // "GET" or "POST"; anything but "GET" is posted
    HttpHeaderMap extraHeaders;     // a browser-started stream's response headers; never sent
    int32_t lastModifiedTime = 0;   // a browser-started stream's time stamp
    bool seekRequested = false;
    size_t bufferSize = defaultBufferSize;  // also the download helper's block size
    bool asFile = false;
    boost::shared_ptr<PluginEventSink> eventSink;  // added to the new stream when set
    HttpResultCallback resultCallback;
    bool acceptedByPlugin;
    std::string postBody;
    std::string postHeaderText;     // empty: the host writes its own
};

}  // namespace FB
