// A page author copies the embedding example from the README: the type it
// names must be one the plug-in declares, whole, or the browser picks no
// plug-in and the page's script finds no methods.
#include "PluginCore/PluginInfo.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> DeclaredTypes() {
    // Entries end with ";", and an entry's type is its text up to the first ":".
    std::set<std::string> types;
    std::istringstream entries(FB::pluginMimeDescription);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        if (!entry.empty()) types.insert(entry.substr(0, entry.find(':')));
    }
    return types;
}

TEST(ReadmeEmbedType, EveryEmbedTagOfTheReadmeAndTheSamplePageNamesADeclaredType) {
    const std::set<std::string> declared = DeclaredTypes();
    ASSERT_EQ(1u, declared.size());
    for (const char* path : {README_PATH, SAMPLE_PAGE_PATH}) {
        const std::string text = testsupport::readFile(path);
        ASSERT_FALSE(text.empty()) << path;
        size_t tags = 0;
        const std::string tagStart = "<embed type=\"";
        for (size_t at = text.find(tagStart); at != std::string::npos; at = text.find(tagStart, at + 1), ++tags) {
            const size_t typeStart = at + tagStart.size();
            const std::string type = text.substr(typeStart, text.find('"', typeStart) - typeStart);
            EXPECT_EQ(1u, declared.count(type)) << path << " embeds type " << type;
        }
        EXPECT_LE(1u, tags) << path << " shows no <embed type=...> tag";
    }
}

}  // namespace
