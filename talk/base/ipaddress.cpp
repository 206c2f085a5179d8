/*
 * Stores an IPv4 or IPv6 address as raw network-order bytes in a 16-byte array tagged with its
 * family, where family 0 means an empty address. Conversions, text, ordering and hashing all read
 * those bytes. The free functions parse text and classify addresses against the static any and
 * loopback values.
 */
#include "talk/base/ipaddress.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

namespace talk_base {

namespace {

// The ::ffff:0:0/96 prefix of an IPv4-mapped IPv6 address; AsIpv6 and Normalized convert between
// the two forms with it.
const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

// Zeroed so that unused bytes never differ between equal addresses.
IpAddress::IpAddress() : family_(0) { memset(bytes_, 0, sizeof bytes_); }

IpAddress::IpAddress(const in_addr& ipv4) : IpAddress() {
    family_ = AF_INET;
    memcpy(bytes_, &ipv4, sizeof ipv4);
}

IpAddress::IpAddress(const in6_addr& ipv6) : IpAddress() {
    family_ = AF_INET6;
    memcpy(bytes_, &ipv6, sizeof ipv6);
}

IpAddress::IpAddress(uint32_t ipv4_host_order) : IpAddress() {
    family_ = AF_INET;
    const uint32_t network = htonl(ipv4_host_order);
    memcpy(bytes_, &network, sizeof network);
}

size_t IpAddress::ByteSize() const {
    return family_ == AF_INET ? 4 : family_ == AF_INET6 ? 16 : 0;
}

in_addr IpAddress::Ipv4Raw() const {
    in_addr out;
    memcpy(&out, bytes_, sizeof out);
    return out;
}

in6_addr IpAddress::Ipv6Bytes() const {
    in6_addr out;
    memcpy(&out, bytes_, sizeof out);
    return out;
}

uint32_t IpAddress::Ipv4HostOrder() const {
    if (family_ != AF_INET) return 0;
    return ntohl(Ipv4Raw().s_addr);
}

IpAddress IpAddress::AsIpv6() const {
    if (family_ != AF_INET) return *this;
    in6_addr mapped;
    memcpy(mapped.s6_addr, kMappedPrefix, sizeof kMappedPrefix);
    memcpy(mapped.s6_addr + 12, bytes_, 4);
    return IpAddress(mapped);
}

IpAddress IpAddress::Normalized() const {
    if (family_ != AF_INET6 || memcmp(bytes_, kMappedPrefix, sizeof kMappedPrefix) != 0)
        return *this;
    in_addr ipv4;
    memcpy(&ipv4, bytes_ + 12, sizeof ipv4);
    return IpAddress(ipv4);
}

std::string IpAddress::Text() const {
    // Empty or unknown families print as an empty string.
    if (family_ != AF_INET && family_ != AF_INET6) return std::string();
    char text[INET6_ADDRSTRLEN];
    if (!inet_ntop(family_, bytes_, text, sizeof text)) return std::string();
    return text;
}

bool IpAddress::operator==(const IpAddress& other) const {
    if (family_ != other.family_) return false;
    // Two empty addresses compare equal, though they have no bytes to compare.
    if (family_ == 0) return true;
    return memcmp(bytes_, other.bytes_, ByteSize()) == 0 && ByteSize() != 0;
}

bool IpAddress::operator<(const IpAddress& other) const {
    if (family_ != other.family_) {
        if (family_ == 0) return true;
        if (other.family_ == 0) return false;
        // Order across families: empty first, then IPv4, then IPv6.
        return family_ == AF_INET && other.family_ == AF_INET6;
    }
    if (family_ == AF_INET) return Ipv4HostOrder() < other.Ipv4HostOrder();
    if (family_ == AF_INET6) return memcmp(bytes_, other.bytes_, 16) < 0;
    return false;
}

const IpAddress& IpAddress::Ipv4Any() {
    static const IpAddress any(uint32_t{INADDR_ANY});
    return any;
}

const IpAddress& IpAddress::Ipv6Any() {
    static const IpAddress any(in6addr_any);
    return any;
}

const IpAddress& IpAddress::Ipv4Loopback() {
    static const IpAddress loopback(uint32_t{INADDR_LOOPBACK});
    return loopback;
}

const IpAddress& IpAddress::Ipv6Loopback() {
    static const IpAddress loopback(in6addr_loopback);
    return loopback;
}

std::ostream& operator<<(std::ostream& out, const IpAddress& ip) { return out << ip.Text(); }

uint32_t HashIp(const IpAddress& ip) {
    // IPv4 hashes to its network-order word as it is; IPv6 folds its four 32-bit words together
    // with XOR.
    if (ip.Family() == AF_INET) return ip.Ipv4Raw().s_addr;
    if (ip.Family() != AF_INET6) return 0;
    const in6_addr bytes = ip.Ipv6Bytes();
    uint32_t words[4];
    memcpy(words, bytes.s6_addr, sizeof words);
    return words[0] ^ words[1] ^ words[2] ^ words[3];
}

bool ParseIp(const std::string& text, IpAddress* out) {
    if (!out) return false;
    in_addr ipv4;
    // IPv4 is tried first; text that neither parser accepts leaves *out empty.
    if (inet_pton(AF_INET, text.c_str(), &ipv4) == 1) {
        *out = IpAddress(ipv4);
        return true;
    }
    in6_addr ipv6;
    if (inet_pton(AF_INET6, text.c_str(), &ipv6) == 1) {
        *out = IpAddress(ipv6);
        return true;
    }
    *out = IpAddress();
    return false;
}

bool IpIsAny(const IpAddress& ip) {
    // Both families' unspecified addresses match; an empty address equals neither.
    return ip == IpAddress::Ipv4Any() || ip == IpAddress::Ipv6Any();
}

bool IpIsLoopback(const IpAddress& ip) {
    return ip == IpAddress::Ipv4Loopback() || ip == IpAddress::Ipv6Loopback();
}

bool IpIsPrivate(const IpAddress& ip) {
    if (ip.Family() == AF_INET) {
        const uint32_t value = ip.Ipv4HostOrder();
        const uint32_t first = value >> 24;
        return first == 10 || first == 127 || (value >> 20) == ((172u << 4) | 1u) ||
               (value >> 16) == ((192u << 8) | 168u) || (value >> 16) == ((169u << 8) | 254u);
    }
    if (ip.Family() == AF_INET6) {
        const in6_addr bytes = ip.Ipv6Bytes();
        // IPv6 counts as private only for addresses starting with bytes FE 80, and for ::1.
        return (bytes.s6_addr[0] == 0xFE && bytes.s6_addr[1] == 0x80) || ip == IpAddress::Ipv6Loopback();
    }
    return false;
}

}  // namespace talk_base
