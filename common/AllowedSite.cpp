#include "common/AllowedSite.h"

#include "common/ProductPaths.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qmkhelpers {

namespace {

// The names as the library holds them: fixed 50-byte fields, zero-terminated
// inside the field, back to back in read-only tables.
const size_t kFieldLength = 50;
const char kAllowedNames[3][kFieldLength] = {"quillmark.com", "quillmark.net", "quillmark.org"};
const char kDottedNames[3][kFieldLength] = {"quillmark.com.", "quillmark.net.", "quillmark.org."};

template <size_t N>
std::vector<std::string> listOf(const char (&table)[N][kFieldLength]) {
    std::vector<std::string> names;
    for (const char* field : table) names.emplace_back(field, strnlen(field, kFieldLength));
    return names;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isHostCharacter(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; }

// The host of an http or https address, in lower case; empty when the
// address has no such host.
std::string hostOf(const std::string& address) {
    const size_t colon = address.find(':');
    if (colon == std::string::npos) return "";
    const std::string scheme = lowerCase(address.substr(0, colon));
    if (scheme != "http" && scheme != "https") return "";
    if (address.compare(colon + 1, 2, "//") != 0) return "";

    const size_t start = colon + 3;
    const size_t end = address.find_first_of("/?#\\", start);
    std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    const size_t port = authority.find(':');
    if (port != std::string::npos) authority.erase(port);
    if (!std::all_of(authority.begin(), authority.end(), [](unsigned char c) { return isHostCharacter(c); }))
        return "";
    return lowerCase(authority);
}

}  // namespace

const std::vector<std::string> allowedDomainSuffixes = listOf(kAllowedNames);
const std::vector<std::string> dottedDomainSuffixes = listOf(kDottedNames);

const char* const refusedSiteMessage = "File corrupted. Try re-installing the plugin.";

bool isAllowedSite(const std::string& address) {
    const std::string host = hostOf(address);
    if (host.empty()) return false;
    for (const std::string& name : allowedDomainSuffixes) {
        if (host == name || endsWith(host, "." + name)) return true;
    }
    return false;
}

}  // namespace qmkhelpers
