#pragma once
// Reproducible bytes of every value, for files a test serves and compares.
#include <cstddef>
#include <random>
#include <string>

namespace testsupport {

inline std::string randomBytes(size_t n, unsigned seed = 1) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

}  // namespace testsupport
