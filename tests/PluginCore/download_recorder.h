#pragma once
// A download callback that records every call it gets, with a copy of the
// data, for the tests of the download helper. It can be told to throw.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "PluginCore/HttpTypes.h"

namespace downloadtest {

struct ResultCall {
    bool success;
    FB::HttpHeaderMap headers;
    bool hasData;
    std::string data;  // a copy of `size` bytes when there were data
    size_t size;
    float percent;
    bool final;
};

class DownloadRecorder {
public:
    FB::HttpResultCallback callback() {
        return [this](bool success, const FB::HttpHeaderMap& headers, const boost::shared_array<uint8_t>& data,
                      size_t size, float percent, bool final) {
            calls.push_back(ResultCall{success, headers, bool(data),
                                       data ? std::string(reinterpret_cast<const char*>(data.get()), size) : "",
                                       size, percent, final});
            if (final ? throwOnFinal : throwOnProgress) throw std::runtime_error("callback failed");
        };
    }
    size_t finalCalls() const {
        size_t count = 0;
        for (const ResultCall& call : calls) count += call.final ? 1 : 0;
        return count;
    }

    std::vector<ResultCall> calls;
    bool throwOnProgress = false;
    bool throwOnFinal = false;
};

}  // namespace downloadtest
