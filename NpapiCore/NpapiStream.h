#pragma once
// FB::Npapi::NpapiStream: a browser stream (NPStream) as the framework sees
// it. The browser's stream callbacks, passed on by the plug-in object, become
// stream events for its sinks (the download helper, the stream keeper); the
// framework's range requests, writes and closing go to the browser through
// the host. The stream keeps itself alive while the browser may still call
// back about it: until NPP_DestroyStream and NPP_URLNotify have both come,
// or whichever of them the browser will still send.
//
// Made by the NPAPI browser host (makeStream, _createUnsolicitedStream) and
// owned by boost::shared_ptr; it holds the host weakly. Main thread only.
// Nothing here raises; failed browser calls answer false.
#include "PluginCore/BrowserStream.h"
#include "npapi/Npapi.h"

#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace FB {
namespace Npapi {

class NpapiBrowserHost;

class NpapiStream : public BrowserStream {
public:
    NpapiStream(const std::string& url, bool asFile, bool seekRequested, size_t bufferSize,
                const boost::shared_ptr<NpapiBrowserHost>& host);
    ~NpapiStream() override;

    bool requestRanges(const RangeList& ranges) override;
    bool writeData(const void* data, size_t length, size_t& written) override;
    // Ends an open stream towards the browser (NPRES_USER_BREAK). A stream
    // that had not completed yet reports its completion here, as failed: it
    // did not get all its data.
    bool closeStream() override;

    // Self-keeping: on from keepAlive until both marks are set.
    void keepAlive();
    void markBrowserDestroyed();
    void markUrlNotified();

    // One NPP_Write: the bytes taken (at most the buffer size; 0 for a
    // length of 0 or less, which raises nothing).
    int32_t deliverData(const void* bytes, int32_t length, int32_t offset);
    void reportOpened();
    void reportOpenFailed();
    // Completion is reported once; a seek-mode stream that ends normally
    // stays open for further range requests.
    void reportCompleted(bool success);
    void reportCacheFile(const std::wstring& fileName);

    void attachNPStream(NPStream* stream) { m_npStream = stream; }
    NPStream* npStream() const { return m_npStream; }
    boost::shared_ptr<NpapiBrowserHost> lockHost() const { return m_host.lock(); }

private:
    void dropSelfWhenDone();

    NPStream* m_npStream = nullptr;
    boost::weak_ptr<NpapiBrowserHost> m_host;
    boost::shared_ptr<NpapiStream> m_self;
    bool m_browserDestroyed = false;
    bool m_urlNotified = false;
};

typedef boost::shared_ptr<NpapiStream> NpapiStreamPtr;

}  // namespace Npapi
}  // namespace FB
