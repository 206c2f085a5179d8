#pragma once
// FB::URI: a URL split into its parts by a small, lenient parser, and put back
// together by a formatter that percent-encodes the path and the query.
//
//   protocol://userInfo@host:port/path?key=value&key=value#anchor
//
// Parsing throws std::runtime_error "URI: invalid characters in protocol part"
// for a scheme that is not ASCII letters and digits, and
// boost::bad_lexical_cast for a port text that is not a number in 0..65535.
// Every other text parses; a missing host or path is not an error.
#include <cstdint>
#include <map>
#include <string>

namespace FB {

class URI {
public:
    URI() = default;
    URI(const std::string& text);  // NOLINT: a text is a URL wherever one is asked for

    static URI parse(const std::string& text);

    // The URL as text. With the authority, the text begins with the protocol
    // and "://" (even when the protocol is empty), then user information, host
    // and port; without it, it begins with the path.
    std::string format(bool withAuthority) const;

    // Keeps ASCII letters, digits and ! $ ' ( ) * + , - . / _ ; writes every
    // other byte as "%" and two lower-case hexadecimal digits.
    static std::string percentEncode(const std::string& text);
    // "%" and two hexadecimal digits become that byte; everything else, a
    // stray "%" and "+" included, is copied as it is.
    static std::string percentDecode(const std::string& text);

    // Adds the pairs of a query text ("a=1&b=2") to `query`; a key given twice
    // keeps its last value.
    void parseQuery(const std::string& queryText);

    bool operator==(const URI& other) const;
    bool operator!=(const URI& other) const { return !(*this == other); }

    // The last component of the path; empty when the path ends in "/".
    std::string fileName() const;
    // Extends the path by one component, joined by exactly one "/".
    void appendPathComponent(const std::string& component);

    // Host names that count as this machine, mapped to an address text.
    static void registerLocalhost(const std::string& name, const std::string& address);
    static void clearLocalhostNames();
    // True when the host is a registered name that is, or resolves (IPv4) to,
    // 127.0.0.1. A failing resolution throws boost::system::system_error.
    bool isLocalhost() const;

    static std::map<std::string, std::string> localhostNames;

    std::string protocol;  // lower-cased; empty when the text has no "://"
    std::string userInfo;  // as written
    std::string host;      // lower-cased, not decoded
    std::uint16_t port = 0;  // 0: none
    std::string path;      // decoded
    std::map<std::string, std::string> query;  // decoded
    std::string anchor;    // as written
};

}  // namespace FB
