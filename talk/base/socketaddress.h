#pragma once
// A network endpoint: a host name or a numeric address, and a port. Parsed
// from and printed as "host:port" ("[v6]:port" for IPv6), compared, turned
// into the system's socket address records and a small packed form, and
// resolved by a blocking look-up. A value type: copy it freely; any thread.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "talk/base/ipaddress.h"

namespace talk_base {

class SocketAddress {
public:
    // Empty host name, 0.0.0.0, port 0.
    SocketAddress();
    // The host text (a name or a numeric address) through SetHostText.
    SocketAddress(const std::string& host, int port);
    SocketAddress(uint32_t ipv4_host_order, int port);
    SocketAddress(const IpAddress& ip, int port);

    void Reset();

    // Takes `text` as the host name; when it is a numeric address the ip
    // is set from it too (and true returned), else the ip is 0.0.0.0.
    bool SetHostText(const std::string& text);
    // Both forget the host name.
    void SetIpv4(uint32_t host_order);
    void SetIpAddress(const IpAddress& ip);
    void SetPortNumber(int port);

    const std::string& HostName() const { return host_name_; }
    const IpAddress& Address() const { return ip_; }
    uint32_t Ipv4HostOrder() const { return ip_.Ipv4HostOrder(); }
    uint16_t PortNumber() const { return port_; }
    // True when the host name was itself a numeric address.
    bool IsLiteral() const { return literal_; }

    bool IsAnyAddress() const;
    // A name still to be looked up.
    bool NeedsResolving() const;
    bool IsComplete() const;
    bool IsEmpty() const;
    // 127.0.0.1 / ::1, or the name "localhost" when no address is set.
    bool IsLoopback() const;
    bool IsPrivate() const;
    // Loopback, this machine's name, or one of its addresses.
    bool IsLocal() const;

    bool SameIp(const SocketAddress& other) const;
    bool SamePort(const SocketAddress& other) const { return port_ == other.port_; }
    bool operator==(const SocketAddress& other) const { return SameIp(other) && SamePort(other); }
    bool operator!=(const SocketAddress& other) const { return !(*this == other); }
    bool operator<(const SocketAddress& other) const;
    uint32_t Hash() const;

    // The name when there is one, else the address ("[...]" for IPv6).
    std::string HostForUri() const;
    std::string PortText() const;
    // HostForUri() + ":" + port.
    std::string Text() const;

    // "host:port" or "[host]:port", the port a decimal number of 0..65535.
    // False for anything else, and then the address stays as it was.
    bool Parse(const std::string& text);

    // Looks the host name up (blocking) when there is one and the address
    // is not yet known, or always when `force`. `*error` (when given) gets
    // the look-up's code. True when an address is known afterwards.
    bool ResolveIP(bool force = false, int* error = nullptr);

    // IPv4 only: any other family gives a zeroed record of family 0.
    void ToSockaddrIn(sockaddr_in* out) const;
    // False unless `record` is AF_INET; the host name is dropped.
    bool FromSockaddrIn(const sockaddr_in& record);
    // The record's length (16, 28, or 0 for no family).
    size_t ToSockaddrStorage(sockaddr_storage* out) const;
    // As an IPv6 record, IPv4 addresses in their mapped form.
    size_t ToDualStackStorage(sockaddr_storage* out) const;

    // Family byte, port and address bytes (see Pack).
    size_t PackedSize() const;
    // 0, family (1: IPv4, 2: IPv6), port (big-endian), address bytes.
    // False when `length` is short or there is no address.
    bool Pack(unsigned char* buffer, size_t length) const;
    // Takes port and address from a packed form of `length` bytes; the host
    // name is left alone. False when the form is unknown or cut short.
    bool Unpack(const unsigned char* buffer, size_t length);

    // This machine's name; empty when it cannot be had.
    static std::string LocalHostName();
    static bool TextToIpv4(const std::string& text, uint32_t* host_order);
    // 0 when the text is no IPv4 address.
    static uint32_t TextToIpv4(const std::string& text);
    // IPv4, then IPv6; `out` (may be null) is untouched on failure.
    static bool TextToIp(const std::string& text, IpAddress* out);
    static std::string Ipv4ToText(uint32_t host_order);
    // The addresses this machine's name resolves to.
    static bool LocalAddresses(std::vector<IpAddress>* out);

private:
    std::string host_name_;
    IpAddress ip_;
    uint16_t port_;
    bool literal_;
};

std::ostream& operator<<(std::ostream& out, const SocketAddress& address);

// Zeroes all of `out` and fills it for `ip` and `port`: a sockaddr_in (16
// returned), a sockaddr_in6 (28), or only the family (0).
size_t FillSockaddrStorage(sockaddr_storage* out, const IpAddress& ip, int port);
// Address and port of an AF_INET or AF_INET6 record; false for others.
bool SocketAddressFromStorage(const sockaddr_storage& record, SocketAddress* out);

}  // namespace talk_base
