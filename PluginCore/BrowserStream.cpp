/*
 * Holds one browser stream's state: its URL, the delivery options asked for, and what the browser
 * reported (seekability, content type, headers, length, local file, open and completed flags).
 * Each field has a plain getter and setter. The constructor fixes the requested options, and the
 * destructor sends StreamDestroyedEvent to the sinks. sharedSelf needs the stream to be held by a
 * boost shared pointer already, or shared_from_this throws.
 */
#include "PluginCore/BrowserStream.h"

#include "PluginCore/PluginEvents/StreamEvents.h"

namespace FB {

BrowserStream::BrowserStream(const std::string& url, bool deliverAsFile, bool seekRequested,
                             size_t bufferSize)
    : m_url(url), m_seekRequested(seekRequested), m_deliverAsFile(deliverAsFile), m_bufferSize(bufferSize) {}

BrowserStream::~BrowserStream() {
    StreamDestroyedEvent destroyed(this);
    try {
        // The base's own delivery: the derived parts are already gone.
        PluginEventSource::notifySinks(&destroyed);
    } catch (...) {
        // A sink failing here cannot be reported to anyone, and letting the
        // exception leave a destructor would end the browser's process.
    }
}

BrowserStreamPtr BrowserStream::sharedSelf() {
    // shared_from_this yields the base's pointer type; a static cast is enough because this object
    // is a BrowserStream.
    return boost::static_pointer_cast<BrowserStream>(shared_from_this());
}

bool BrowserStream::requestRange(size_t start, size_t end) {
    // A single range becomes a one-element list; e.g. requestRange(0, 1024) passes
    // RangeList{Range(0, 1024)}, and the result is whatever requestRanges returns.
    return requestRanges(RangeList(1, Range(start, end)));
}

std::string BrowserStream::urlText() const { return m_url; }
bool BrowserStream::browserSeekable() const { return m_browserSeekable; }
bool BrowserStream::seekRequested() const { return m_seekRequested; }
// Seek mode needs both the request and the browser's support: seekRequested true with
// browserSeekable false gives false.
bool BrowserStream::seekMode() const { return seekRequested() && browserSeekable(); }
bool BrowserStream::deliverAsFile() const { return m_deliverAsFile; }
bool BrowserStream::hasCompleted() const { return m_completed; }
bool BrowserStream::isStreamOpen() const { return m_open; }
std::string BrowserStream::contentType() const { return m_contentType; }
std::wstring BrowserStream::localFileName() const { return m_localFileName; }
std::string BrowserStream::headerText() const { return m_headerText; }
size_t BrowserStream::bufferSize() const { return m_bufferSize; }
size_t BrowserStream::totalLength() const { return m_totalLength; }

// The setters store the value as given, with no checks, and send no event.
void BrowserStream::setUrlText(const std::string& url) { m_url = url; }
void BrowserStream::setBrowserSeekable(bool seekable) { m_browserSeekable = seekable; }
void BrowserStream::setDeliverAsFile(bool asFile) { m_deliverAsFile = asFile; }
void BrowserStream::markCompleted(bool completed) { m_completed = completed; }
void BrowserStream::markOpen(bool open) { m_open = open; }
void BrowserStream::setContentType(const std::string& type) { m_contentType = type; }
void BrowserStream::setLocalFileName(const std::wstring& fileName) { m_localFileName = fileName; }
void BrowserStream::setHeaderText(const std::string& headers) { m_headerText = headers; }
void BrowserStream::setBufferSize(size_t size) { m_bufferSize = size; }
void BrowserStream::setTotalLength(size_t length) { m_totalLength = length; }

}  // namespace FB
