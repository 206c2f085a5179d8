/*
 * Converts between UTF-8 strings and wide strings holding one code point per wchar_t through
 * utfcpp's next and append, and upper-cases wide text with Boost's locale-based conversion.
 */
#include "ScriptingCore/Utf8Tools.h"

#include <cstdint>
#include <iterator>

#include <boost/algorithm/string/case_conv.hpp>
#include <utf8.h>

namespace FB {

std::wstring wideFromUtf8(const std::string& utf8) {
    std::wstring wide;
    // Each code point takes at least one byte, so the byte count is an upper bound on the wide
    // length.
    wide.reserve(utf8.size());
    std::string::const_iterator it = utf8.begin();
    while (it != utf8.end()) wide.push_back(static_cast<wchar_t>(utf8::next(it, utf8.end())));
    return wide;
}

std::string utf8FromWide(const std::wstring& wide) {
    std::string utf8;
    utf8.reserve(wide.size());
    std::back_insert_iterator<std::string> out(utf8);
    // A negative wchar_t becomes a value far above U+10FFFF: refused as no
    // code point.
    for (wchar_t c : wide) out = utf8::append(static_cast<std::uint32_t>(c), out);
    return utf8;
}

std::wstring upperCaseWide(const std::wstring& wide) { return boost::algorithm::to_upper_copy(wide); }

}  // namespace FB
