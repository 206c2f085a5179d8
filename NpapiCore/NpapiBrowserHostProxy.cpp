// The browser's proxy for a URL, as NPN_GetValueForURL(NPNURLVProxy) gives it:
// "DIRECT", or a keyword ("PROXY", "SOCKS", ...), a blank, and host:port;
// a list of such entries separated by ";" is read for its first entry.
#include "NpapiCore/NpapiBrowserHost.h"

#include "ScriptingCore/URI.h"

#include <cctype>

namespace FB {
namespace Npapi {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The keyword, host and port of the first entry; false for anything that is
// not exactly "<keyword> <host>:<port>".
bool parseProxyEntry(const std::string& text, std::string& keyword, std::string& host, std::string& port) {
    const std::string entry = trimmed(text.substr(0, text.find(';')));
    const std::size_t blank = entry.find(' ');
    if (blank == std::string::npos) return false;
    keyword = entry.substr(0, blank);
    const std::string address = entry.substr(blank + 1);
    const std::size_t colon = address.find(':');
    if (address.find(' ') != std::string::npos || colon == std::string::npos ||
        address.find(':', colon + 1) != std::string::npos)
        return false;
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
    return !keyword.empty() && !host.empty() && allDigits(port);
}

}  // namespace

bool NpapiBrowserHost::proxySettingsForUrl(std::map<std::string, std::string>& settings, const std::string& url) {
    char* value = nullptr;
    uint32_t length = 0;
    const NPError error = npnGetValueForURL(NPNURLVProxy, url.c_str(), &value, &length);
    if (error == NPERR_INCOMPATIBLE_VERSION_ERROR) return BrowserHost::proxySettingsForUrl(settings, url);
    if (error != NPERR_NO_ERROR) return false;
    const std::string text = value ? std::string(value, length) : std::string();
    npnMemFree(value);

    std::string keyword, host, port;
    if (!parseProxyEntry(text, keyword, host, port)) return false;  // "DIRECT" among them
    std::string type = keyword;
    if (keyword == "PROXY")
        type = URI::parse(url).protocol;
    else if (keyword == "SOCKS")
        type = "socks";
    settings.clear();
    settings["type"] = type;
    settings["hostname"] = host;
    settings["port"] = port;
    return true;
}

}  // namespace Npapi
}  // namespace FB
