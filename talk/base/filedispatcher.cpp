/*
 * Wraps a caller-owned descriptor as a dispatcher: the server polls for the events in
 * enabled_events_, and HandleEvents turns each ready event into an AsyncFile signal.
 */
#include "talk/base/filedispatcher.h"

#include <fcntl.h>

#include "talk/base/physicalsocketserver.h"

namespace talk_base {

FileDispatcher::FileDispatcher(PhysicalSocketServer* server, int descriptor)
    : server_(server), descriptor_(descriptor), enabled_events_(EVENT_READ) {
    server_->AddDispatcher(this);
    const int flags = fcntl(descriptor_, F_GETFL, 0);
    // Non-blocking, so a read or write from a signal handler returns at once rather than stalling
    // the server's loop. A failed F_GETFL leaves the mode as it is.
    if (flags != -1) fcntl(descriptor_, F_SETFL, flags | O_NONBLOCK);
}

FileDispatcher::~FileDispatcher() { server_->RemoveDispatcher(this); }

void FileDispatcher::HandleEvents(uint32_t flags, int error) {
    if (flags & EVENT_READ) ReadableSignal.Emit(this);
    if (flags & EVENT_WRITE) WritableSignal.Emit(this);
    if (flags & EVENT_CLOSE) ClosedSignal.Emit(this, error);
}

bool FileDispatcher::IsReadable() { return (enabled_events_ & EVENT_READ) != 0; }

void FileDispatcher::SetReadable(bool value) {
    enabled_events_ = value ? enabled_events_ | EVENT_READ : enabled_events_ & ~uint32_t{EVENT_READ};
}

bool FileDispatcher::IsWritable() { return (enabled_events_ & EVENT_WRITE) != 0; }

void FileDispatcher::SetWritable(bool value) {
    enabled_events_ = value ? enabled_events_ | EVENT_WRITE : enabled_events_ & ~uint32_t{EVENT_WRITE};
}

}  // namespace talk_base
