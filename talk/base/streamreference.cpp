/*
 * Shares one stream among several adapters through a StreamRefCount. The adapters never own the
 * stream, and the destructor that brings the count to zero deletes both the stream and the record.
 */
#include "talk/base/streamreference.h"

namespace talk_base {

StreamReference::StreamReference(StreamInterface* stream)
    : StreamAdapterInterface(stream, false), shared_(new StreamRefCount(stream)) {}

StreamReference::StreamReference(StreamRefCount* shared)
    : StreamAdapterInterface(shared->stream, false), shared_(shared) {}

StreamReference::~StreamReference() {
    Detach();
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> hold(shared_->lock);
        last = --shared_->count == 0;
    }
    // Deletion happens after the lock is released, since the lock lives in the record being
    // deleted.
    if (last) {
        delete shared_->stream;
        delete shared_;
    }
}

StreamReference* StreamReference::NewReference() {
    {
        std::lock_guard<std::recursive_mutex> hold(shared_->lock);
        // The count goes up before the new reference exists, so a reference dropped on another
        // thread meanwhile cannot delete the record.
        ++shared_->count;
    }
    return new StreamReference(shared_);
}

}  // namespace talk_base
