#pragma once
// A browser stream as the browser binding would drive it: the test raises
// its events, and closing an open stream reports a failed completion to the
// sinks, as a browser does for a stream cut short.
#include <string>

#include <boost/make_shared.hpp>

#include "PluginCore/BrowserStream.h"
#include "PluginCore/PluginEvents/StreamEvents.h"

namespace eventtest {

class FakeStream : public FB::BrowserStream {
public:
    explicit FakeStream(const std::string& url = "http://example.test/file", bool asFile = false,
                        bool seek = false, size_t bufferSize = 4096)
        : FB::BrowserStream(url, asFile, seek, bufferSize) {}

    bool requestRanges(const RangeList& ranges) override {
        requested = ranges;
        return isStreamOpen() && seekMode();
    }
    bool writeData(const void*, size_t length, size_t& written) override {
        written = length;
        return true;
    }
    bool closeStream() override {
        ++closeCount;
        if (!isStreamOpen()) return false;
        markOpen(false);
        complete(false);
        return true;
    }

    bool open() {
        markOpen(true);
        FB::StreamOpenedEvent evt(this);
        return notifySinks(&evt);
    }
    bool data(const std::string& bytes, size_t offset, float percent) {
        FB::StreamDataArrivedEvent evt(this, bytes.data(), bytes.size(), offset, percent);
        return notifySinks(&evt);
    }
    bool complete(bool succeeded) {
        markCompleted(true);
        FB::StreamCompletedEvent evt(this, succeeded);
        return notifySinks(&evt);
    }
    size_t sinkEntries() {
        boost::recursive_mutex::scoped_lock lock(m_sinkMutex);
        return m_sinks.size();
    }

    RangeList requested;
    int closeCount = 0;
};

typedef boost::shared_ptr<FakeStream> FakeStreamPtr;

inline FakeStreamPtr makeStream() { return boost::make_shared<FakeStream>(); }

}  // namespace eventtest
