#pragma once
// Everything a stream still gives, read in small pieces so that reads that
// stop short are exercised too.
#include <string>

#include "talk/base/stream.h"

namespace testsupport {

inline std::string ReadRest(talk_base::StreamInterface& stream) {
    std::string text;
    char chunk[5];
    size_t count = 0;
    while (stream.ReadBytes(chunk, sizeof chunk, &count, nullptr) == talk_base::IO_OK)
        text.append(chunk, count);
    return text;
}

}  // namespace testsupport
