/*
 * Reads fail without touching the buffer or count; writes discard the data yet report all of it
 * taken.
 */
#include "talk/base/nullstream.h"

namespace talk_base {

IoResult NullStream::ReadBytes(void*, size_t, size_t*, int* error) {
    if (error) *error = -1;
    return IO_ERROR;
}

IoResult NullStream::WriteBytes(const void*, size_t length, size_t* written, int*) {
    if (written) *written = length;
    return IO_OK;
}

}  // namespace talk_base
