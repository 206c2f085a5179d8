/*
 * Resolves names with gethostbyname_r into one malloc'd block that holds the hostent followed by
 * its data. It retries with a larger block while the resolver reports ERANGE, and reads addresses
 * out of such an entry as IpAddress values.
 */
#include "talk/base/hostlookup.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace talk_base {

namespace {

constexpr size_t kFirstBuffer = 1024;
constexpr int kMostCalls = 4;

}  // namespace

hostent* LookUpHost(const char* name, int* error) {
    if (!name || !error) return nullptr;
    // One block: the entry first, then the data its pointers refer to, so
    // that one free releases both.
    size_t size = kFirstBuffer;
    for (int call = 1; call <= kMostCalls; ++call) {
        char* block = static_cast<char*>(malloc(size));
        if (!block) {
            *error = NETDB_INTERNAL;
            return nullptr;
        }
        hostent* entry = reinterpret_cast<hostent*>(block);
        hostent* result = nullptr;
        int code = 0;
        const int status = gethostbyname_r(name, entry, block + sizeof(hostent),
                                           size - sizeof(hostent), &result, &code);
        // A name that is not found may come back as success without an
        // entry: only the result pointer tells.
        if (status == 0 && result) {
            *error = 0;
            return entry;
        }
        free(block);
        // Only a too-small buffer is retried; any other failure, or ERANGE on the fourth call,
        // returns the resolver's code.
        if (status != ERANGE || call == kMostCalls) {
            *error = code != 0 ? code : HOST_NOT_FOUND;
            return nullptr;
        }
        // Doubles the data part and adds back room: where hostent takes 32 bytes, 1024 grows to
        // 2048, then 4096, then 8192.
        size = 2 * (size - sizeof(hostent)) + 64;
    }
    return nullptr;
}

void FreeHostEntry(hostent* entry) { free(entry); }

bool IpFromHostEntry(const hostent* entry, int index, IpAddress* out) {
    if (!entry || !out || index < 0 || !entry->h_addr_list) return false;
    // Walks the list first, so an index past its null terminator is refused instead of read.
    for (int i = 0; i < index; ++i) {
        if (!entry->h_addr_list[i]) return false;
    }
    const char* address = entry->h_addr_list[index];
    if (!address) return false;
    // The length must match the family, so the copy reads exactly the address bytes.
    if (entry->h_addrtype == AF_INET && entry->h_length == sizeof(in_addr)) {
        in_addr ipv4;
        memcpy(&ipv4, address, sizeof ipv4);
        *out = IpAddress(ipv4);
        return true;
    }
    if (entry->h_addrtype == AF_INET6 && entry->h_length == sizeof(in6_addr)) {
        in6_addr ipv6;
        memcpy(&ipv6, address, sizeof ipv6);
        *out = IpAddress(ipv6);
        return true;
    }
    return false;
}

}  // namespace talk_base
