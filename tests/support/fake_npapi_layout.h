#pragma once
// Where NPAPI puts things on Linux x86-64, written down by the fake browser
// itself as raw byte offsets, independently of the binding's declarations: a
// binding whose records or tables are laid out wrongly then calls the wrong
// entry or reads the wrong field here, and its tests fail.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fakenp {

// NPObject: class pointer @0, reference count (uint32) @8; 16 bytes.
constexpr std::size_t kObjectClass = 0;
constexpr std::size_t kObjectRefCount = 8;
constexpr std::size_t kObjectSize = 16;

// NPClass: struct version (uint32) @0, then the entries; 104 bytes.
enum class ClassEntry : std::size_t {
    allocate = 8,
    deallocate = 16,
    invalidate = 24,
    hasMethod = 32,
    invoke = 40,
    invokeDefault = 48,
    hasProperty = 56,
    getProperty = 64,
    setProperty = 72,
    removeProperty = 80,
    enumerate = 88,   // struct version 2 and later
    construct = 96,   // struct version 3 and later
};
constexpr std::size_t kClassSize = 104;

// NPVariant: type (4-byte enum) @0, value @8; 24 bytes. NPString inside the
// value: characters @0, length (uint32) @8.
constexpr std::size_t kVariantType = 0;
constexpr std::size_t kVariantValue = 8;
constexpr std::size_t kVariantSize = 24;
constexpr std::size_t kStringLength = 8;
enum VariantType : int32_t { Void = 0, Null = 1, Bool = 2, Int32 = 3, Double = 4, String = 5, Object = 6 };

// NPP_t: pdata @0, ndata @8.
constexpr std::size_t kNppSize = 16;

// The browser's table: size (uint16) @0, version (uint16) @2, entry i at 8 + 8*i.
constexpr std::size_t kBrowserTableSize = 472;
constexpr std::size_t kBrowserEntries = 58;
constexpr std::size_t browserEntryOffset(std::size_t index) { return 8 + 8 * index; }

// The plug-in's table: entry i at 8 + 8*i; 19 entries, 160 bytes.
constexpr std::size_t kPluginTableSize = 160;
constexpr std::size_t pluginEntryOffset(std::size_t index) { return 8 + 8 * index; }

// NPNVariable numbers the fake browser answers.
constexpr int32_t kAbiMask = 0x10000000;
constexpr int32_t kVarSupportsXEmbed = 14;
constexpr int32_t kVarToolkit = 13 | kAbiMask;
constexpr int32_t kVarWindowObject = 15;
constexpr int32_t kVarElementObject = 16;
constexpr int32_t kUrlVarProxy = 502;

template <typename T>
T rawGet(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof(T));
    return value;
}

template <typename T>
void rawSet(void* base, std::size_t offset, const T& value) {
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof(T));
}

}  // namespace fakenp
