#pragma once
// The types a download reports its result with.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_array.hpp>

namespace FB {

// Response headers: names keep their case and compare case-sensitively;
// repeated names are kept in arrival order.
typedef std::multimap<std::string, std::string> HttpHeaderMap;

// (success, headers, data, size, percent, final): progress calls carry
// final false, the one last call final true.
typedef boost::function<void(bool, const HttpHeaderMap&, const boost::shared_array<uint8_t>&, size_t,
                             float, bool)>
    HttpResultCallback;

}  // namespace FB
