/*
 * Tests of the fixed description and naming answers of FactoryBase, with TestFactory supplying
 * newPluginCore so that the class can be built. describeMimeType reads the map returned by
 * FB::mimeDescriptionMap(), which outlives any one factory. It returns the description only for
 * the exact type string the map describes, and it adds any other type asked for with empty text.
 * Calls made earlier in the process may already have filled the map, so the tests compare sizes
 * before and after instead of fixed counts.
 */
#include "PluginCore/FactoryBase.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <map>
#include <string>

#include "PluginCore/PluginCore.h"
#include "PluginCore/PluginInfo.h"

namespace {

class TestFactory : public FB::FactoryBase {
public:
    // Builds no core; only the description and naming methods it inherits are under test.
    boost::shared_ptr<FB::PluginCore> newPluginCore(const std::string&) override {
        return boost::shared_ptr<FB::PluginCore>();
    }
};

TEST(FactoryBase, DescribesOnlyTheExactTypeOfItsMimeDescriptionAndRemembersOthers) {
    TestFactory factory;
    const size_t before = FB::mimeDescriptionMap().size();
    // The first description read fills the map from the description text.
    EXPECT_EQ("Quillmark Installation Plugin",
              factory.describeMimeType("application/x-qmkinstallplugin,version=2.2.42.5"));
    const size_t known = FB::mimeDescriptionMap().size();
    EXPECT_LE(1u, known);
    // Reading the description text adds its one entry and nothing for the
    // empty text after its final ";"; read before, it adds nothing now.
    EXPECT_EQ(before == 0 ? 1u : before, known);
    const std::map<std::string, std::string> described{
        {"application/x-qmkinstallplugin,version=2.2.42.5", "Quillmark Installation Plugin"}};
    std::map<std::string, std::string> withText;
    for (const auto& entry : FB::mimeDescriptionMap()) {
        if (!entry.second.empty()) withText.insert(entry);
    }
    EXPECT_EQ(described, withText);

    // Each type differs from the described one: no version, upper case, another version, or empty.
    // Matching is exact, so all four get empty text.
    const char* others[] = {"application/x-qmkinstallplugin", "APPLICATION/X-QMKINSTALLPLUGIN,VERSION=2.2.42.5",
                            "application/x-qmkinstallplugin,version=2.2.42.6", ""};
    // Counts the types the map lacks now, since each unseen type adds exactly one entry when asked
    // for and a seen one adds none.
    size_t unseen = 0;
    for (const char* type : others) unseen += FB::mimeDescriptionMap().count(type) == 0 ? 1 : 0;
    for (const char* type : others) {
        EXPECT_EQ("", factory.describeMimeType(type)) << type;
        EXPECT_EQ(1u, FB::mimeDescriptionMap().count(type)) << type;
    }
    EXPECT_EQ("", FB::FactoryBase::pluginDescription());
    // At most one new entry for each of the four types in others.
    EXPECT_GE(known + 4, FB::mimeDescriptionMap().size());
    EXPECT_EQ(known + unseen, FB::mimeDescriptionMap().size());  // one entry per type not asked for before
    EXPECT_LE(before, known);
    // Asking again adds nothing.
    const size_t after = FB::mimeDescriptionMap().size();
    factory.describeMimeType("application/x-qmkinstallplugin");
    EXPECT_EQ(after, FB::mimeDescriptionMap().size());
}

TEST(FactoryBase, NamesEveryTypeAndKeepsItsFixedAnswers) {
    TestFactory factory;
    // The argument is ignored: every type, even an empty one, gets the same name.
    for (const char* type : {"application/x-qmkinstallplugin,version=2.2.42.5", "text/html", ""}) {
        EXPECT_EQ("qmkinstallplugin", factory.nameForMimeType(type));
    }
    EXPECT_EQ("qmkinstallplugin", FB::FactoryBase::pluginName());
    EXPECT_EQ(4, factory.fixedCode());
    EXPECT_TRUE(FB::windowedModeAllowed());
}

}  // namespace
