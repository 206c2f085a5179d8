#pragma once
// A stand-in for the system's host look-up, for the names a test scripts:
// it answers them as told (not found, a buffer that is never big enough, an
// IPv6 entry, given IPv4 addresses) and passes every other name on to the
// real gethostbyname_r. The library's calls reach this definition because
// the test program defines the symbol itself. Include it in one file of a
// test program only.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct ScriptedHost {
    enum Kind {
        kNotFound,       // success status, no entry, HOST_NOT_FOUND
        kNotFoundNoCode, // success status, no entry, and no code at all
        kNeverFits,      // ERANGE whatever the buffer
        kIpv6,           // one AF_INET6 address (::1)
        kIpv4,           // the given IPv4 addresses
    };
    Kind kind = kNotFound;
    std::vector<std::string> ipv4;  // for kIpv4, in text form
};

class HostLookupStandIn {
public:
    static HostLookupStandIn& Get() {
        static HostLookupStandIn instance;
        return instance;
    }
    void Script(const std::string& name, ScriptedHost host) {
        std::lock_guard<std::mutex> hold(lock_);
        scripts_[name] = std::move(host);
        buffer_sizes_[name].clear();
    }
    // The buffer sizes offered for `name` so far (scripted names only).
    std::vector<size_t> BufferSizes(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock_);
        return buffer_sizes_[name];
    }

    int Answer(const char* name, hostent* entry, char* buffer, size_t length, hostent** result,
               int* code) {
        ScriptedHost host;
        {
            std::lock_guard<std::mutex> hold(lock_);
            auto it = name ? scripts_.find(name) : scripts_.end();
            if (it == scripts_.end()) return Real()(name, entry, buffer, length, result, code);
            host = it->second;
            buffer_sizes_[name].push_back(length);
        }
        *result = nullptr;
        switch (host.kind) {
            case ScriptedHost::kNotFound:
                *code = HOST_NOT_FOUND;
                return 0;
            case ScriptedHost::kNotFoundNoCode:
                *code = 0;
                return 0;
            case ScriptedHost::kNeverFits:
                *code = NETDB_INTERNAL;
                return ERANGE;
            case ScriptedHost::kIpv6: {
                in6_addr loopback = in6addr_loopback;
                return Fill(name, AF_INET6, {std::string(reinterpret_cast<char*>(&loopback), 16)},
                            entry, buffer, length, result, code);
            }
            case ScriptedHost::kIpv4: {
                std::vector<std::string> raw;
                for (const std::string& text : host.ipv4) {
                    in_addr address;
                    inet_pton(AF_INET, text.c_str(), &address);
                    raw.emplace_back(reinterpret_cast<char*>(&address), 4);
                }
                return Fill(name, AF_INET, raw, entry, buffer, length, result, code);
            }
        }
        return ENOENT;
    }

private:
    using Function = int (*)(const char*, hostent*, char*, size_t, hostent**, int*);
    static Function Real() {
        static Function real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "gethostbyname_r"));
        return real;
    }

    // Lays the entry's data out in `buffer` as the system does.
    static int Fill(const char* name, int family, const std::vector<std::string>& addresses,
                    hostent* entry, char* buffer, size_t length, hostent** result, int* code) {
        const size_t name_size = strlen(name) + 1;
        const size_t pointers = (addresses.size() + 1) * sizeof(char*) + sizeof(char*);
        size_t needed = pointers + name_size;
        for (const std::string& a : addresses) needed += a.size();
        if (needed > length) {
            *code = NETDB_INTERNAL;
            return ERANGE;
        }
        char** list = reinterpret_cast<char**>(buffer);
        char** aliases = list + addresses.size() + 1;
        char* data = buffer + pointers;
        for (size_t i = 0; i < addresses.size(); ++i) {
            memcpy(data, addresses[i].data(), addresses[i].size());
            list[i] = data;
            data += addresses[i].size();
        }
        list[addresses.size()] = nullptr;
        aliases[0] = nullptr;
        memcpy(data, name, name_size);
        entry->h_name = data;
        entry->h_aliases = aliases;
        entry->h_addrtype = family;
        entry->h_length = family == AF_INET ? 4 : 16;
        entry->h_addr_list = list;
        *result = entry;
        *code = 0;
        return 0;
    }

    std::mutex lock_;
    std::map<std::string, ScriptedHost> scripts_;
    std::map<std::string, std::vector<size_t>> buffer_sizes_;
};

}  // namespace testsupport

extern "C" int gethostbyname_r(const char* name, hostent* entry, char* buffer, size_t length,
                               hostent** result, int* code) {
    return testsupport::HostLookupStandIn::Get().Answer(name, entry, buffer, length, result, code);
}
