// A page author learns the scriptable object's methods from the README:
// every method the plug-in adds to the framework's own members must have
// its row there, written as `name(`.
#include "qmkinstallplugin/qmkinstallpluginAPI.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> memberNames(FB::JSAPIAuto& object) {
    std::vector<std::string> names;
    object.listMemberNames(names);
    return names;
}

TEST(ReadmePageMethods, EveryMethodOfTheScriptableObjectHasItsRowInTheReadme) {
    const std::string readme = testsupport::readFile(README_PATH);
    ASSERT_FALSE(readme.empty()) << README_PATH;

    qmkinstallpluginAPI api{boost::weak_ptr<qmkinstallplugin>(), boost::shared_ptr<FB::BrowserHost>()};
    FB::JSAPIAuto framework("<JSAPI-Auto Javascript Object>");
    const std::vector<std::string> all = memberNames(api), own = memberNames(framework);
    std::vector<std::string> added;
    std::set_difference(all.begin(), all.end(), own.begin(), own.end(), std::back_inserter(added));
    EXPECT_EQ(5u, added.size());
    for (const std::string& name : added) {
        EXPECT_TRUE(api.methodExists(name)) << name;
        EXPECT_NE(std::string::npos, readme.find("`" + name + "(")) << "the README does not show " << name;
    }
}

}  // namespace
