#include "PluginCore/FactoryBase.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "PluginCore/PluginCore.h"
#include "PluginCore/PluginInfo.h"

namespace {

class TestFactory : public FB::FactoryBase {
public:
    boost::shared_ptr<FB::PluginCore> newPluginCore(const std::string&) override {
        return boost::shared_ptr<FB::PluginCore>();
    }
};

TEST(FactoryBase, DescribesOnlyTheExactTypeOfItsMimeDescriptionAndRemembersOthers) {
    TestFactory factory;
    const size_t before = FB::mimeDescriptionMap().size();
    EXPECT_EQ("Quillmark Installation Plugin",
              factory.describeMimeType("application/x-qmkinstallplugin,version=2.2.42.5"));
    const size_t known = FB::mimeDescriptionMap().size();
    EXPECT_LE(1u, known);

    const char* others[] = {"application/x-qmkinstallplugin", "APPLICATION/X-QMKINSTALLPLUGIN,VERSION=2.2.42.5",
                            "application/x-qmkinstallplugin,version=2.2.42.6", ""};
    for (const char* type : others) {
        EXPECT_EQ("", factory.describeMimeType(type)) << type;
        EXPECT_EQ(1u, FB::mimeDescriptionMap().count(type)) << type;
    }
    EXPECT_EQ("", FB::FactoryBase::pluginDescription());
    EXPECT_GE(known + 4, FB::mimeDescriptionMap().size());
    EXPECT_LE(before, known);
    // Asking again adds nothing.
    const size_t after = FB::mimeDescriptionMap().size();
    factory.describeMimeType("application/x-qmkinstallplugin");
    EXPECT_EQ(after, FB::mimeDescriptionMap().size());
}

TEST(FactoryBase, NamesEveryTypeAndKeepsItsFixedAnswers) {
    TestFactory factory;
    for (const char* type : {"application/x-qmkinstallplugin,version=2.2.42.5", "text/html", ""}) {
        EXPECT_EQ("qmkinstallplugin", factory.nameForMimeType(type));
    }
    EXPECT_EQ("qmkinstallplugin", FB::FactoryBase::pluginName());
    EXPECT_EQ(4, factory.fixedCode());
    EXPECT_TRUE(FB::windowedModeAllowed());
}

}  // namespace
