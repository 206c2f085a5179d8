// Feeds arbitrary bytes to FB::URI and checks what must hold for any text:
// - parsing fails only with the two documented errors;
// - decoding undoes encoding for any bytes;
// - a parsed URL, formatted and parsed again, is the same URL;
// - parsing time grows linearly with the text (a repeated pattern at two
//   sizes, sixteen times apart, may not take much more than sixteen times as
//   long). The sizes are large enough for a quadratic scan to show even when
//   each step of it is a fast memchr. The corpus replay checks this for every
//   input; under libFuzzer, which would spend most of its time here, one
//   input in sixteen is checked.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include <boost/lexical_cast.hpp>

#include "ScriptingCore/URI.h"

namespace {

bool underLibFuzzer = false;

[[noreturn]] void fail(const char* what, const std::string& input) {
    std::fprintf(stderr, "uri_fuzz: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

// Parses text; false when it is refused with one of the documented errors.
bool parseOrRefuse(const std::string& text, FB::URI& out) {
    try {
        out = FB::URI::parse(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    } catch (const std::runtime_error& e) {
        if (std::strcmp(e.what(), "URI: invalid characters in protocol part") != 0) {
            fail("unexpected runtime_error", text);
        }
        return false;
    } catch (...) {
        fail("unexpected exception", text);
    }
}

double bestParseSeconds(const std::string& text) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        FB::URI uri;
        parseOrRefuse(text, uri);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

std::string repeatTo(const std::string& pattern, std::size_t size) {
    std::string text;
    text.reserve(size + pattern.size());
    while (text.size() < size) text += pattern;
    return text;
}

void checkLinearTime(const std::string& input) {
    const std::string pattern = input.substr(0, 32);
    if (pattern.empty()) return;
    const std::string small = repeatTo(pattern, 4096);
    const std::string large = repeatTo(pattern, 16 * 4096);
    // Linear growth gives about 16x; quadratic growth would give 256x. On a
    // busy machine a burst of load can slow one measurement several times
    // over, so a slow result is measured again: a quadratic parse is slow
    // every time, a burst is not.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (bestParseSeconds(large) <= 48 * bestParseSeconds(small) + 0.002) return;
    }
    fail("parse time grows faster than the text", input);
}

bool timeCheckDue(const std::string& input) {
    if (!underLibFuzzer) return true;
    return std::hash<std::string>()(input) % 16 == 0;
}

}  // namespace

// Called by libFuzzer only; the corpus replay does not.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    underLibFuzzer = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (FB::URI::percentDecode(FB::URI::percentEncode(input)) != input) {
        fail("percentDecode(percentEncode(s)) != s", input);
    }

    FB::URI first;
    if (parseOrRefuse(input, first)) {
        const std::string formatted = first.format(true);
        FB::URI second;
        if (!parseOrRefuse(formatted, second)) fail("formatted URL is refused", input);
        if (!(second == first)) fail("formatted URL reads back differently", input);
        first.format(false);
        first.fileName();
    }

    if (timeCheckDue(input)) checkLinearTime(input);
    return 0;
}
