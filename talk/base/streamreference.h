#pragma once
// Counted shared access to one stream: each StreamReference is an adapter
// onto the same stream, and the last reference to go deletes it. References
// may live on different threads (the count is locked), but the stream itself
// is used by one thread at a time.
#include <mutex>

#include "talk/base/streamadapter.h"

namespace talk_base {

// The shared record: the stream (owned) and how many references hold it.
struct StreamRefCount {
    explicit StreamRefCount(StreamInterface* stream) : stream(stream) {}
    StreamInterface* stream;
    int count = 1;
    std::recursive_mutex lock;  // guards count
};

class StreamReference : public StreamAdapterInterface {
public:
    // The first reference to `stream`, which it now owns.
    explicit StreamReference(StreamInterface* stream);
    // Drops this reference; the last one deletes the stream.
    ~StreamReference() override;

    // Another reference to the same stream (owned by the caller).
    StreamReference* NewReference();

private:
    explicit StreamReference(StreamRefCount* shared);

    StreamRefCount* shared_;
};

}  // namespace talk_base
