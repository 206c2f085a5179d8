#pragma once
// NPVariants the plug-in owns for one scope: released through the host
// however the scope is left, failures included. Only strings and objects
// hold anything, so only they cost a browser call.
#include "NpapiCore/NpapiBrowserHost.h"

#include <cstddef>
#include <vector>

namespace FB {
namespace Npapi {

inline void clearNPVariant(NPVariant& value) {
    value.type = NPVariantType_Void;
    value.value.objectValue = nullptr;
}

inline void releaseNPVariant(NpapiBrowserHost& host, NPVariant& value) {
    if (value.type == NPVariantType_String || value.type == NPVariantType_Object) host.npnReleaseVariantValue(&value);
    clearNPVariant(value);
}

class OwnedNPVariant {
public:
    explicit OwnedNPVariant(NpapiBrowserHost& host) : host(host) { clearNPVariant(value); }
    ~OwnedNPVariant() { releaseNPVariant(host, value); }
    OwnedNPVariant(const OwnedNPVariant&) = delete;
    OwnedNPVariant& operator=(const OwnedNPVariant&) = delete;

    NPVariant value;

private:
    NpapiBrowserHost& host;
};

class OwnedNPVariantList {
public:
    OwnedNPVariantList(NpapiBrowserHost& host, std::size_t count) : items(count), host(host) {
        for (NPVariant& item : items) clearNPVariant(item);
    }
    ~OwnedNPVariantList() {
        for (NPVariant& item : items) releaseNPVariant(host, item);
    }
    OwnedNPVariantList(const OwnedNPVariantList&) = delete;
    OwnedNPVariantList& operator=(const OwnedNPVariantList&) = delete;

    NPVariant& operator[](std::size_t index) { return items[index]; }
    const NPVariant* data() const { return items.data(); }
    uint32_t count() const { return static_cast<uint32_t>(items.size()); }

private:
    std::vector<NPVariant> items;
    NpapiBrowserHost& host;
};

}  // namespace Npapi
}  // namespace FB
