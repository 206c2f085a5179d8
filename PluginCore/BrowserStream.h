#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "PluginCore/PluginEventSource.h"

namespace FB {

class BrowserStream;
typedef boost::shared_ptr<BrowserStream> BrowserStreamPtr;

// One transfer between the browser and the plug-in. Its sinks receive the
// stream events; the browser binding implements the three abstract
// operations, raises the events and keeps the fields up to date through the
// setters (which only store: they raise nothing and test nothing).
class BrowserStream : public PluginEventSource {
public:
    typedef std::pair<size_t, size_t> Range;  // [start, end)
    typedef std::vector<Range> RangeList;

    BrowserStream(const std::string& url, bool deliverAsFile, bool seekRequested, size_t bufferSize);
    // Sends StreamDestroyedEvent to the sinks before the fields go.
    virtual ~BrowserStream();

    // boost::bad_weak_ptr when no shared_ptr owns the stream (also during
    // its destructor).
    virtual BrowserStreamPtr sharedSelf();

    virtual bool requestRange(size_t start, size_t end);
    // False when the stream is not open or not in seek mode.
    virtual bool requestRanges(const RangeList& ranges) = 0;
    // For a stream the plug-in sends to the browser; true when all was written.
    virtual bool writeData(const void* data, size_t length, size_t& written) = 0;
    // Ends the stream from the plug-in side.
    virtual bool closeStream() = 0;

    virtual std::string urlText() const;
    virtual bool browserSeekable() const;
    virtual bool seekRequested() const;
    // Only when the plug-in asked for seeking and the browser allows it.
    virtual bool seekMode() const;
    virtual bool deliverAsFile() const;
    virtual bool hasCompleted() const;
    virtual bool isStreamOpen() const;
    virtual std::string contentType() const;
    virtual std::wstring localFileName() const;
    virtual std::string headerText() const;
    virtual size_t bufferSize() const;
    virtual size_t totalLength() const;  // 0 when unknown

    virtual void setUrlText(const std::string& url);
    virtual void setBrowserSeekable(bool seekable);
    virtual void setDeliverAsFile(bool asFile);
    virtual void markCompleted(bool completed);
    virtual void markOpen(bool open);
    virtual void setContentType(const std::string& type);
    virtual void setLocalFileName(const std::wstring& fileName);
    virtual void setHeaderText(const std::string& headers);
    virtual void setBufferSize(size_t size);
    virtual void setTotalLength(size_t length);

private:
    std::string m_url;
    bool m_seekRequested;
    bool m_browserSeekable = false;
    bool m_deliverAsFile;
    size_t m_bufferSize;
    std::wstring m_localFileName;
    size_t m_totalLength = 0;
    std::string m_contentType;
    bool m_completed = false;
    bool m_open = false;
    std::string m_headerText;
};

}  // namespace FB
