#pragma once
// An IPv4 or IPv6 address (or none), copied by value, with the predicates
// and text forms the socket code needs. Pure values: any thread.
#include <netinet/in.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace talk_base {

class IpAddress {
public:
    // No address (family 0).
    IpAddress();
    explicit IpAddress(const in_addr& ipv4);
    explicit IpAddress(const in6_addr& ipv6);
    // From a host-order IPv4 value.
    explicit IpAddress(uint32_t ipv4_host_order);

    // AF_INET, AF_INET6 or 0.
    int Family() const { return family_; }
    // 4, 16 or 0 by family.
    size_t ByteSize() const;
    in_addr Ipv4Raw() const;
    in6_addr Ipv6Bytes() const;
    // The IPv4 address as a host-order integer; 0 for other families.
    uint32_t Ipv4HostOrder() const;
    // IPv4 becomes its IPv4-mapped IPv6 form; others stay as they are.
    IpAddress AsIpv6() const;
    // An IPv4-mapped IPv6 address becomes plain IPv4; others stay.
    IpAddress Normalized() const;
    // The usual notation ("10.0.0.1", "::1"); empty without a family.
    std::string Text() const;

    bool operator==(const IpAddress& other) const;
    bool operator!=(const IpAddress& other) const { return !(*this == other); }
    // No family < IPv4 < IPv6; within IPv4 by value, within IPv6 byte-wise.
    bool operator<(const IpAddress& other) const;
    bool operator>(const IpAddress& other) const { return !(*this == other) && !(*this < other); }

    // Made on first use.
    static const IpAddress& Ipv4Any();
    static const IpAddress& Ipv6Any();
    static const IpAddress& Ipv4Loopback();
    static const IpAddress& Ipv6Loopback();

private:
    int family_;
    unsigned char bytes_[16];  // IPv4 in the first four, network order
};

std::ostream& operator<<(std::ostream& out, const IpAddress& ip);

// IPv4: its stored 32-bit value; IPv6: the exclusive-or of its four words.
uint32_t HashIp(const IpAddress& ip);
// A numeric IPv4 or IPv6 text into `out`; on failure `out` has no family
// and the result is false (also false for a null `out`).
bool ParseIp(const std::string& text, IpAddress* out);
// 0.0.0.0 or ::.
bool IpIsAny(const IpAddress& ip);
// Exactly 127.0.0.1 or ::1.
bool IpIsLoopback(const IpAddress& ip);
// 10/8, 127/8, 172.16/12, 192.168/16, 169.254/16; fe80::/16 and ::1.
bool IpIsPrivate(const IpAddress& ip);

}  // namespace talk_base
