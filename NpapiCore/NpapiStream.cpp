/*
 * Adapts one browser NPStream to the framework's BrowserStream. Browser callbacks arriving through
 * deliverData and the report methods become events for the sinks. requestRanges, writeData and
 * closeStream reach the browser through a host locked from a weak pointer, and they answer false
 * once the host is gone. keepAlive stores a strong reference to the stream itself, which
 * dropSelfWhenDone releases only after both the browser-destroyed and URL-notified marks are set.
 * closeStream and reportCompleted share the completed flag, so sinks hear of completion once.
 */
#include "NpapiCore/NpapiStream.h"

#include "NpapiCore/NpapiBrowserHost.h"
#include "PluginCore/PluginEvents/StreamEvents.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace FB {
namespace Npapi {

NpapiStream::NpapiStream(const std::string& url, bool asFile, bool seekRequested, size_t bufferSize,
                         const boost::shared_ptr<NpapiBrowserHost>& host)
    : BrowserStream(url, asFile, seekRequested, bufferSize), m_host(host) {}

NpapiStream::~NpapiStream() {
    // While m_self is set, the stream holds a reference to itself, so this destructor runs only
    // after that reference is released or if keepAlive was never called.
    closeStream();
    m_self.reset();
    m_host.reset();
}

bool NpapiStream::requestRanges(const RangeList& ranges) {
    if (!m_npStream || !seekMode() || !isStreamOpen()) return false;
    // An empty list succeeds without calling the browser.
    if (ranges.empty()) return true;
    std::vector<NPByteRange> list(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        // Each range is a half-open pair: (100, 200) becomes offset 100 and length 100. The vector
        // also holds the linked next pointers and lives until the call returns.
        list[i].offset = static_cast<int32_t>(ranges[i].first);
        list[i].length = static_cast<uint32_t>(ranges[i].second - ranges[i].first);
        list[i].next = i + 1 < ranges.size() ? &list[i + 1] : nullptr;
    }
    const boost::shared_ptr<NpapiBrowserHost> host = lockHost();
    return host && host->npnRequestRead(m_npStream, list.data()) == NPERR_NO_ERROR;
}

bool NpapiStream::writeData(const void* data, size_t length, size_t& written) {
    if (!m_npStream || !isStreamOpen()) return false;
    const boost::shared_ptr<NpapiBrowserHost> host = lockHost();
    if (!host) return false;
    const int32_t taken = host->npnWrite(m_npStream, static_cast<int32_t>(length), const_cast<void*>(data));
    // A short write, such as 10 of 100 bytes, gives false with written set to 10. A negative
    // browser answer widens to a huge size_t, which never equals length.
    written = static_cast<size_t>(static_cast<int64_t>(taken));
    return written == length;
}

bool NpapiStream::closeStream() {
    if (!m_npStream) return false;
    if (isStreamOpen() && !hasCompleted()) {
        // Only once: the browser's own end of this stream (NPP_DestroyStream,
        // NPP_URLNotify) will find it completed.
        markCompleted(true);
        StreamCompletedEvent evt(this, false);
        notifySinks(&evt);
    }
    // With the stream closed, deliverData sends no events. Detaching below makes any later
    // closeStream return false straight away.
    markOpen(false);
    NPStream* const stream = m_npStream;
    NPError result = NPERR_GENERIC_ERROR;
    // Without a host the result stays a generic error, but the stream is still detached.
    if (const boost::shared_ptr<NpapiBrowserHost> host = lockHost())
        result = host->npnDestroyStream(stream, NPRES_USER_BREAK);
    attachNPStream(nullptr);
    return result == NPERR_NO_ERROR;
}

void NpapiStream::keepAlive() { m_self = boost::static_pointer_cast<NpapiStream>(sharedSelf()); }

void NpapiStream::markBrowserDestroyed() {
    m_browserDestroyed = true;
    dropSelfWhenDone();
}

void NpapiStream::markUrlNotified() {
    m_urlNotified = true;
    dropSelfWhenDone();
}

void NpapiStream::dropSelfWhenDone() {
    // Both marks are needed, and they may arrive in either order.
    if (!m_browserDestroyed || !m_urlNotified) return;
    // The field is cleared before the last reference may go with it.
    boost::shared_ptr<NpapiStream> self;
    self.swap(m_self);
}

int32_t NpapiStream::deliverData(const void* bytes, int32_t length, int32_t offset) {
    if (length <= 0) return 0;
    // The count is capped at the buffer size: with a 65536-byte buffer, an offer of 70000 bytes
    // takes 65536, and the browser offers the rest again.
    const uint64_t count64 = std::min<uint64_t>(bufferSize(), static_cast<uint64_t>(length));
    if (count64 == 0) return 0;
    const size_t count = static_cast<size_t>(count64);
    float percent = 0;
    if (totalLength() != 0) {
        // In 64 bits: a stream near 2 GiB must not wrap to a negative share.
        const int64_t reached = static_cast<int64_t>(offset) + length;
        // The share uses offset plus length, not the count taken: offset 500, length 500 and a
        // total of 2000 give 50.
        percent = static_cast<float>(reached) / static_cast<float>(totalLength()) * 100.0f;
    }
    if (isStreamOpen()) {
        StreamDataArrivedEvent evt(this, bytes, count, static_cast<size_t>(static_cast<int64_t>(offset)), percent);
        notifySinks(&evt);
    }
    // The bytes count as taken even when the stream is closed and no event went out.
    return static_cast<int32_t>(count);
}

void NpapiStream::reportOpened() {
    markOpen(true);
    StreamOpenedEvent evt(this);
    notifySinks(&evt);
}

void NpapiStream::reportOpenFailed() {
    StreamFailedOpenEvent evt(this);
    notifySinks(&evt);
}

void NpapiStream::reportCompleted(bool success) {
    // Only a successful end in seek mode is skipped; a failed end still completes the stream.
    if (success && seekMode()) return;
    if (hasCompleted()) return;
    markCompleted(true);
    // Because completed is set first, closeStream sends no failed completion of its own; the event
    // below carries the real success value.
    closeStream();
    StreamCompletedEvent evt(this, success);
    notifySinks(&evt);
}

void NpapiStream::reportCacheFile(const std::wstring& fileName) { setLocalFileName(fileName); }

}  // namespace Npapi
}  // namespace FB
