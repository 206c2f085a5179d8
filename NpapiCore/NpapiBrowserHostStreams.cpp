// The browser's streams for the framework's stream requests.
#include "NpapiCore/NpapiBrowserHost.h"

#include "PluginCore/BrowserStreamRequest.h"

namespace FB {
namespace Npapi {

std::string npapiPostBlock(const BrowserStreamRequest& request) {
    std::string block = request.postHeaderText;
    if (block.empty())
        block = "Content-type: application/x-www-form-urlencoded\nContent-Length: " +
                std::to_string(request.postBody.size());
    block += "\n\n";
    block += request.postBody;
    return block;
}

BrowserStreamPtr NpapiBrowserHost::makeStream(const BrowserStreamRequest&) {
    // The browser's streams are not offered to the plug-in yet: every
    // request is refused, as a browser refuses one.
    return BrowserStreamPtr();
}

BrowserStreamPtr NpapiBrowserHost::_createUnsolicitedStream(const BrowserStreamRequest&) const {
    return BrowserStreamPtr();
}

}  // namespace Npapi
}  // namespace FB
