#pragma once
// Conversions between the framework's UTF-8 texts (std::string) and wide
// texts (std::wstring, one wchar_t per code point). utfcpp validates both
// ways; its exceptions (utf8::not_enough_room, utf8::invalid_utf8,
// utf8::invalid_code_point) pass through to the caller.
#include <string>

namespace FB {

std::wstring wideFromUtf8(const std::string& utf8);
std::string utf8FromWide(const std::wstring& wide);
// Upper case by the global locale's wide character rules.
std::wstring upperCaseWide(const std::wstring& wide);

}  // namespace FB
