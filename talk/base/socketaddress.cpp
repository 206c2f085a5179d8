/*
 * Implements SocketAddress, which holds a host text, an IpAddress, a port and a flag telling
 * whether the host text was itself numeric. The setters keep these fields consistent: SetHostText
 * fills the ip only for numeric text, and the ip setters forget the name. A name whose ip is still
 * the any address is therefore what NeedsResolving and ResolveIP act on. Comparison, hashing and
 * the text forms consult the name only while the ip is unset. Conversion to and from the system
 * records and the packed form carries only ip and port.
 */
#include "talk/base/socketaddress.h"

#include <arpa/inet.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "talk/base/hostlookup.h"
#include "talk/base/logging.h"

namespace talk_base {

namespace {

// A whole decimal number of 0..65535; nothing else is a port.
bool ParsePort(const std::string& text, uint16_t* port) {
    // The five-character cap keeps the accumulator well inside uint32_t before the range check;
    // "65536" passes the length test and is refused at the final check. Leading zeros are accepted
    // ("080" gives 80), while signs and spaces are refused.
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + static_cast<uint32_t>(ch - '0');
    }
    if (value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

SocketAddress::SocketAddress() { Reset(); }

SocketAddress::SocketAddress(const std::string& host, int port) {
    SetHostText(host);
    SetPortNumber(port);
}

SocketAddress::SocketAddress(uint32_t ipv4_host_order, int port) {
    SetIpv4(ipv4_host_order);
    SetPortNumber(port);
}

SocketAddress::SocketAddress(const IpAddress& ip, int port) {
    SetIpAddress(ip);
    SetPortNumber(port);
}

void SocketAddress::Reset() {
    host_name_.clear();
    ip_ = IpAddress::Ipv4Any();
    port_ = 0;
    literal_ = false;
}

bool SocketAddress::SetHostText(const std::string& text) {
    host_name_ = text;
    literal_ = ParseIp(text, &ip_);
    // Resetting here keeps an address held before, or anything ParseIp left behind, from staying
    // paired with a name.
    if (!literal_) ip_ = IpAddress::Ipv4Any();
    return literal_;
}

void SocketAddress::SetIpv4(uint32_t host_order) { SetIpAddress(IpAddress(host_order)); }

void SocketAddress::SetIpAddress(const IpAddress& ip) {
    // Dropping the name and the literal flag makes HostForUri, SameIp and operator< go by the ip
    // alone.
    host_name_.clear();
    literal_ = false;
    ip_ = ip;
}

// The cast wraps out-of-range values: 70000 becomes 4464 and -1 becomes 65535.
void SocketAddress::SetPortNumber(int port) { port_ = static_cast<uint16_t>(port); }

bool SocketAddress::IsAnyAddress() const { return IpIsAny(ip_); }

bool SocketAddress::NeedsResolving() const {
    return IsAnyAddress() && !literal_ && !host_name_.empty();
}

// A name that has not been resolved is not complete, whatever its port.
bool SocketAddress::IsComplete() const { return !IsAnyAddress() && port_ != 0; }

bool SocketAddress::IsEmpty() const { return host_name_.empty() && IsAnyAddress() && port_ == 0; }

bool SocketAddress::IsLoopback() const {
    if (IpIsLoopback(ip_)) return true;
    // The name test is exact and case-sensitive, and it applies only while no ip is set.
    return IsAnyAddress() && host_name_ == "localhost";
}

bool SocketAddress::IsPrivate() const { return IpIsPrivate(ip_); }

// With no ip, the name is matched case-insensitively against gethostname. Otherwise the ip is
// searched among the addresses the local name resolves to. That is a blocking look-up, and a
// failed look-up answers false.
bool SocketAddress::IsLocal() const {
    if (IsLoopback()) return true;
    if (IsAnyAddress()) {
        return !host_name_.empty() && strcasecmp(host_name_.c_str(), LocalHostName().c_str()) == 0;
    }
    std::vector<IpAddress> local;
    if (!LocalAddresses(&local)) return false;
    for (const IpAddress& ip : local) {
        if (ip == ip_) return true;
    }
    return false;
}

bool SocketAddress::SameIp(const SocketAddress& other) const {
    // Equal ips that are both the any address mean both are unresolved; only then do the names
    // decide. "a" and "b" unresolved differ, but once both resolve to the same ip they are equal.
    if (ip_ != other.ip_) return false;
    return !IsAnyAddress() || host_name_ == other.host_name_;
}

bool SocketAddress::operator<(const SocketAddress& other) const {
    // The key order is ip, then the name only when unresolved, then port. This matches operator==,
    // so equal addresses are never ordered apart.
    if (ip_ != other.ip_) return ip_ < other.ip_;
    if (IsAnyAddress() && host_name_ != other.host_name_) return host_name_ < other.host_name_;
    return port_ < other.port_;
}

// Multiplying by 65537 copies the port into both halves (port 1 gives 0x00010001). Names are not
// hashed, so addresses equal under operator== always hash alike.
uint32_t SocketAddress::Hash() const { return HashIp(ip_) ^ (uint32_t{port_} * 65537u); }

std::string SocketAddress::HostForUri() const {
    // A literal text is printed from the ip rather than as typed, so IPv6 gets its brackets.
    if (!literal_ && !host_name_.empty()) return host_name_;
    if (ip_.Family() == AF_INET6) return "[" + ip_.Text() + "]";
    return ip_.Text();
}

std::string SocketAddress::PortText() const { return std::to_string(port_); }

std::string SocketAddress::Text() const { return HostForUri() + ":" + PortText(); }

std::ostream& operator<<(std::ostream& out, const SocketAddress& address) {
    return out << address.Text();
}

bool SocketAddress::Parse(const std::string& text) {
    std::string host;
    std::string port_text;
    // Searching with rfind takes the last ']'. For "[::1]:80", close is 4, the host is "::1" and
    // the port text is "80".
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.rfind(']');
        if (close == std::string::npos) return false;
        // The port follows the bracket directly.
        if (close + 1 >= text.size() || text[close + 1] != ':') return false;
        host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
    } else {
        // The first colon splits the text, so an unbracketed "::1:80" yields an empty host and
        // port text ":1:80", which ParsePort refuses. ":80" is accepted with an empty host.
        const size_t colon = text.find(':');
        if (colon == std::string::npos) return false;
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    uint16_t port = 0;
    // Nothing is stored until the port has parsed, so a failure leaves the address unchanged.
    if (!ParsePort(port_text, &port)) return false;
    SetHostText(host);
    port_ = port;
    return true;
}

bool SocketAddress::ResolveIP(bool force, int* error) {
    // A numeric address with no force makes no look-up, leaves `*error` untouched and still
    // returns true.
    if (!host_name_.empty() && (force || IsAnyAddress())) {
        LOG_AT("socketaddress", 247, LS_VERBOSE) << "ResolveIP" << ": " << "(" << host_name_ << ")";
        int code = 0;
        if (hostent* entry = LookUpHost(host_name_.c_str(), &code)) {
            // Only the first address of the entry is taken. If none can be read, or the look-up
            // fails, ip_ keeps its old value, so a forced look-up that fails can still return
            // true.
            if (IpFromHostEntry(entry, 0, &ip_)) {
                LOG_AT("socketaddress", 251, LS_VERBOSE) << "ResolveIP" << ": " << "(" << host_name_
                                                         << ") resolved to: " << ip_.Text();
            }
            FreeHostEntry(entry);
        } else {
            LOG_AT("socketaddress", 256, LS_ERROR)
                << "ResolveIP" << ": " << "(" << host_name_ << ") err: " << code;
        }
        if (error) *error = code;
    }
    return !IsAnyAddress();
}

void SocketAddress::ToSockaddrIn(sockaddr_in* out) const {
    // Zeroing first clears sin_zero and gives a non-IPv4 address family 0.
    memset(out, 0, sizeof *out);
    if (ip_.Family() != AF_INET) return;
    out->sin_family = AF_INET;
    out->sin_port = htons(port_);
    out->sin_addr = ip_.Ipv4Raw();
}

bool SocketAddress::FromSockaddrIn(const sockaddr_in& record) {
    if (record.sin_family != AF_INET) return false;
    SetIpAddress(IpAddress(record.sin_addr));
    port_ = ntohs(record.sin_port);
    return true;
}

size_t SocketAddress::ToSockaddrStorage(sockaddr_storage* out) const {
    return FillSockaddrStorage(out, ip_, port_);
}

size_t SocketAddress::ToDualStackStorage(sockaddr_storage* out) const {
    return FillSockaddrStorage(out, ip_.AsIpv6(), port_);
}

// The family is written before the branch, so an ip of neither family leaves just that family
// value and returns 0.
size_t FillSockaddrStorage(sockaddr_storage* out, const IpAddress& ip, int port) {
    memset(out, 0, sizeof *out);
    out->ss_family = static_cast<sa_family_t>(ip.Family());
    if (ip.Family() == AF_INET) {
        sockaddr_in* record = reinterpret_cast<sockaddr_in*>(out);
        record->sin_port = htons(static_cast<uint16_t>(port));
        record->sin_addr = ip.Ipv4Raw();
        return sizeof(sockaddr_in);
    }
    if (ip.Family() == AF_INET6) {
        sockaddr_in6* record = reinterpret_cast<sockaddr_in6*>(out);
        record->sin6_port = htons(static_cast<uint16_t>(port));
        record->sin6_addr = ip.Ipv6Bytes();
        return sizeof(sockaddr_in6);
    }
    return 0;
}

bool SocketAddressFromStorage(const sockaddr_storage& record, SocketAddress* out) {
    if (!out) return false;
    if (record.ss_family == AF_INET) {
        const sockaddr_in* ipv4 = reinterpret_cast<const sockaddr_in*>(&record);
        *out = SocketAddress(IpAddress(ipv4->sin_addr), ntohs(ipv4->sin_port));
        return true;
    }
    if (record.ss_family == AF_INET6) {
        const sockaddr_in6* ipv6 = reinterpret_cast<const sockaddr_in6*>(&record);
        *out = SocketAddress(IpAddress(ipv6->sin6_addr), ntohs(ipv6->sin6_port));
        return true;
    }
    return false;
}

// The four header bytes plus 4 or 16 address bytes give 8 or 20, the same sizes Unpack requires.
size_t SocketAddress::PackedSize() const { return ip_.ByteSize() + 4; }

bool SocketAddress::Pack(unsigned char* buffer, size_t length) const {
    if (length < PackedSize()) return false;
    if (ip_.Family() != AF_INET && ip_.Family() != AF_INET6) return false;
    buffer[0] = 0;
    buffer[1] = ip_.Family() == AF_INET ? 1 : 2;
    buffer[2] = static_cast<unsigned char>(port_ >> 8);
    buffer[3] = static_cast<unsigned char>(port_ & 0xFF);
    if (ip_.Family() == AF_INET) {
        const in_addr raw = ip_.Ipv4Raw();
        memcpy(buffer + 4, &raw, 4);
    } else {
        const in6_addr raw = ip_.Ipv6Bytes();
        memcpy(buffer + 4, &raw, 16);
    }
    return true;
}

bool SocketAddress::Unpack(const unsigned char* buffer, size_t length) {
    // The length needed follows from the family the data announces, not
    // from what this address held before.
    if (length < 4) return false;
    // Byte 0 is not checked. A family byte of 1 needs 8 bytes, 2 needs 20, and anything else is
    // refused.
    const size_t needed = buffer[1] == 1 ? 8 : buffer[1] == 2 ? 20 : 0;
    if (needed == 0 || length < needed) return false;
    // host_name_ and literal_ are not touched, so a non-literal name stays and HostForUri keeps
    // printing it instead of the new ip.
    port_ = static_cast<uint16_t>((buffer[2] << 8) | buffer[3]);
    if (buffer[1] == 1) {
        in_addr raw;
        memcpy(&raw, buffer + 4, 4);
        ip_ = IpAddress(raw);
    } else {
        in6_addr raw;
        memcpy(&raw, buffer + 4, 16);
        ip_ = IpAddress(raw);
    }
    return true;
}

std::string SocketAddress::LocalHostName() {
    char name[256];
    if (gethostname(name, sizeof name) != 0) return std::string();
    // gethostname need not terminate a name it truncated, so the last byte is forced to NUL.
    name[sizeof name - 1] = '\0';
    return name;
}

bool SocketAddress::TextToIpv4(const std::string& text, uint32_t* host_order) {
    in_addr raw;
    // inet_pton accepts only the four-part dotted decimal form; the result is turned into host
    // order.
    if (inet_pton(AF_INET, text.c_str(), &raw) != 1) return false;
    if (host_order) *host_order = ntohl(raw.s_addr);
    return true;
}

uint32_t SocketAddress::TextToIpv4(const std::string& text) {
    uint32_t value = 0;
    return TextToIpv4(text, &value) ? value : 0;
}

bool SocketAddress::TextToIp(const std::string& text, IpAddress* out) {
    IpAddress parsed;
    if (!ParseIp(text, &parsed)) return false;
    if (out) *out = parsed;
    return true;
}

std::string SocketAddress::Ipv4ToText(uint32_t host_order) {
    return std::to_string(host_order >> 24) + "." + std::to_string((host_order >> 16) & 0xFF) + "." +
           std::to_string((host_order >> 8) & 0xFF) + "." + std::to_string(host_order & 0xFF);
}

bool SocketAddress::LocalAddresses(std::vector<IpAddress>* out) {
    if (!out) return false;
    // Clearing first means every false return after this point leaves the vector empty.
    out->clear();
    const std::string name = LocalHostName();
    if (name.empty()) return false;
    int code = 0;
    hostent* entry = LookUpHost(name.c_str(), &code);
    if (!entry) {
        LOG_AT("socketaddress", 464, LS_ERROR) << "gethostbyname err: " << code;
        return false;
    }
    IpAddress ip;
    // Addresses are collected until IpFromHostEntry fails to give the next index.
    for (int i = 0; IpFromHostEntry(entry, i, &ip); ++i) out->push_back(ip);
    FreeHostEntry(entry);
    return !out->empty();
}

}  // namespace talk_base
