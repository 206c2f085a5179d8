// What a browser can find in the built library: its dynamic symbol table,
// read from the ELF file.
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The names of the symbols the library defines and lets others see.
std::set<std::string> exportedSymbols(const std::string& path) {
    // Reads the whole file into memory. If the file cannot be opened, the vector is empty and the
    // ELF check below fails.
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // A file shorter than an ELF header, or one without the magic bytes, records a failure and
    // yields an empty set, so the exact match below fails as well.
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
        ADD_FAILURE() << path << " is no ELF file";
        return names;
    }
    // Copies the fixed-size header out of the byte buffer before any of its fields are read.
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    // The section headers are copied out by count from e_shoff. The 64-bit layout is used without
    // checking the file's ELF class.
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNSYM) continue;
        // The sh_link of a dynamic symbol table names its string table section. That section's
        // offset is the base that st_name indexes into.
        const char* strings = bytes.data() + sections[section.sh_link].sh_offset;
        for (std::size_t i = 0; i < section.sh_size / sizeof(Elf64_Sym); ++i) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + section.sh_offset + i * sizeof(Elf64_Sym), sizeof(symbol));
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined symbols are imports and local ones cannot be bound from outside, so only
            // defined global or weak symbols remain.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            // Only default visibility counts; any other visibility drops the symbol.
            if (ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT) continue;
            names.insert(strings + symbol.st_name);
        }
    }
    return names;
}

TEST(PluginLibrary, ExportsExactlyTheFiveEntryPoints) {
    EXPECT_THAT(exportedSymbols(PLUGIN_LIBRARY_PATH),
                ::testing::UnorderedElementsAre("NP_GetMIMEDescription", "NP_GetPluginVersion", "NP_GetValue",
                                                "NP_Initialize", "NP_Shutdown"));
}

TEST(PluginLibrary, IsNamedWithoutTheLibPrefix) {
    const std::string path = PLUGIN_LIBRARY_PATH;
    // Everything after the last slash is the file name. With no slash, rfind gives npos, npos plus
    // one wraps to zero, and the whole path is compared.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "npqmkinstallplugin.so");
}

}  // namespace
