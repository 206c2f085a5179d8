#include "ScriptingCore/URI.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <typeinfo>

#include <boost/lexical_cast.hpp>

namespace FB {

namespace {

// Character classes are ASCII by definition of the URL syntax; the C
// library's isalnum/tolower would follow the process locale instead.
bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Value of a hexadecimal digit of either case, or -1.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool keptByEncoding(unsigned char c) {
    if (isAsciiAlnum(c)) return true;
    switch (c) {
    case '!': case '$': case '\'': case '(': case ')': case '*':
    case '+': case ',': case '-': case '.': case '/': case '_':
        return true;
    default:
        return false;
    }
}

// A port text: an optional sign and decimal digits, refused like any other
// bad text when it is no TCP port: keeping only the low 16 bits would turn
// 65536 into "no port" and -1 into 65535. Read by hand, not through a stream
// or boost::lexical_cast, which would accept the digit grouping of the
// process's locale ("8.080" as 8080).
std::uint16_t parsePort(const std::string& text) {
    const auto refuse = [] { throw boost::bad_lexical_cast(typeid(std::string), typeid(std::uint16_t)); };
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
    if (at == text.size()) refuse();
    unsigned value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') refuse();
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > std::numeric_limits<std::uint16_t>::max()) refuse();
    }
    if (negative && value != 0) refuse();
    return static_cast<std::uint16_t>(value);
}

const char kProtocolSeparator[] = "://";

}  // namespace

std::map<std::string, std::string> URI::localhostNames;

URI::URI(const std::string& text) {
    std::string rest = text;

    const std::size_t schemeEnd = rest.find(kProtocolSeparator);
    if (schemeEnd != std::string::npos) {
        protocol = asciiLower(rest.substr(0, schemeEnd));
        rest.erase(0, schemeEnd + sizeof(kProtocolSeparator) - 1);
        for (char c : protocol) {
            if (!isAsciiAlnum(static_cast<unsigned char>(c))) {
                throw std::runtime_error("URI: invalid characters in protocol part");
            }
        }
    }

    if (protocol != "file") {
        // The host part ends where the path, the query or the anchor begins.
        // A path separator stays with the path; without one the path is "/".
        const std::size_t hostEnd = rest.find_first_of("/\\?#");
        std::string hostPart;
        if (hostEnd == std::string::npos) {
            hostPart.swap(rest);
            rest = "/";
        } else {
            hostPart = rest.substr(0, hostEnd);
            rest.erase(0, hostEnd);
            if (rest[0] == '?' || rest[0] == '#') rest.insert(0, 1, '/');
        }

        const std::size_t at = hostPart.find('@');
        if (at != std::string::npos) {
            userInfo = hostPart.substr(0, at);
            hostPart.erase(0, at + 1);
        }
        const std::size_t colon = hostPart.find(':');
        if (colon != std::string::npos) {
            port = parsePort(hostPart.substr(colon + 1));
            hostPart.erase(colon);
        }
        host = asciiLower(hostPart);
    }

    const std::size_t hash = rest.find('#');
    if (hash != std::string::npos) {
        anchor = rest.substr(hash + 1);
        rest.erase(hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string::npos) {
        parseQuery(rest.substr(question + 1));
        rest.erase(question);
    }
    path = percentDecode(rest);
}

URI URI::parse(const std::string& text) {
    return URI(text);
}

void URI::parseQuery(const std::string& queryText) {
    // Every "&" starts a new piece, empty ones included. A piece's first "="
    // separates key and value; later ones belong to the value (base64 "==").
    // The "=" is looked for inside the piece only: searching the rest of the
    // text would make "&&&..." without any "=" quadratic.
    const auto textEnd = queryText.end();
    auto start = queryText.begin();
    for (;;) {
        const auto pieceEnd = std::find(start, textEnd, '&');
        const auto equals = std::find(start, pieceEnd, '=');
        std::string& value = query[percentDecode(std::string(start, equals))];
        value = equals == pieceEnd ? std::string() : percentDecode(std::string(equals + 1, pieceEnd));
        if (pieceEnd == textEnd) break;
        start = pieceEnd + 1;
    }
}

std::string URI::percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int high = -1;
        int low = -1;
        if (text[i] == '%' && text.size() - i >= 3) {
            high = hexDigitValue(text[i + 1]);
            low = hexDigitValue(text[i + 2]);
        }
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string URI::percentEncode(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptByEncoding(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
    return out;
}

std::string URI::format(bool withAuthority) const {
    std::string out;
    std::string pathText = path;
    if (withAuthority) {
        out += protocol;
        out += kProtocolSeparator;
        // The "@" is also needed when the host itself holds one, or the text
        // would read back with part of the host as user information.
        if (!userInfo.empty() || host.find('@') != std::string::npos) {
            out += userInfo;
            out += '@';
        }
        out += host;
        if (port != 0) {
            out += ':';
            out += std::to_string(port);
        }
        // A backslash that ends the host part must stay one: encoded, it
        // would read back as part of the host.
        if (protocol != "file" && !pathText.empty() && pathText[0] == '\\') {
            out += '\\';
            pathText.erase(0, 1);
        }
    }
    out += percentEncode(pathText);

    char separator = '?';
    for (const auto& entry : query) {
        out += separator;
        out += percentEncode(entry.first);
        out += '=';
        out += percentEncode(entry.second);
        separator = '&';
    }
    if (!anchor.empty()) {
        out += '#';
        out += anchor;
    }
    return out;
}

bool URI::operator==(const URI& other) const {
    return protocol == other.protocol && userInfo == other.userInfo && host == other.host &&
           port == other.port && path == other.path && query == other.query &&
           anchor == other.anchor;
}

std::string URI::fileName() const {
    if (path.empty() || path.back() == '/') return std::string();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void URI::appendPathComponent(const std::string& component) {
    if (component.empty()) return;
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (component[0] != '/') path += '/';
    path += component;
}

}  // namespace FB
