#pragma once
// A descriptor watched for reading and writing, reporting through signals.
// Belongs to the thread that runs its server's waits.
#include "talk/base/sigslot.h"

namespace talk_base {

class AsyncFile {
public:
    virtual ~AsyncFile() = default;
    virtual bool IsReadable() = 0;
    virtual void SetReadable(bool value) = 0;
    virtual bool IsWritable() = 0;
    virtual void SetWritable(bool value) = 0;

    sigslot::signal1<AsyncFile*> ReadableSignal;
    sigslot::signal1<AsyncFile*> WritableSignal;
    // (file, error)
    sigslot::signal2<AsyncFile*, int> ClosedSignal;
};

}  // namespace talk_base
