// A page author learns the scriptable object's methods from the README:
// every method the plug-in adds to the framework's own members must have
// its row there, written as `name(`, and what it says of result codes and
// their texts must be what getErrorString returns.
#include "qmkinstallplugin/qmkinstallpluginAPI.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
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

// The README names the last code with a text of its own, and gives the
// shared text of every other code; each row of its table of codes shows
// that code's text exactly, trailing spaces included.
TEST(ReadmePageMethods, TheReadmesResultCodesAndTextsAreTheTablesOwn) {
    const std::string readme = testsupport::readFile(README_PATH);
    ASSERT_FALSE(readme.empty()) << README_PATH;
    const int tableSize = static_cast<int>(std::size(errorStringTable));
    const int lastOwnText = tableSize - 2;
    const std::string& invalid = errorStringTable[tableSize - 1];

    qmkinstallpluginAPI api{boost::weak_ptr<qmkinstallplugin>(), boost::shared_ptr<FB::BrowserHost>()};
    ASSERT_EQ(invalid, api.getErrorString(lastOwnText + 1));
    ASSERT_NE(invalid, api.getErrorString(lastOwnText));

    EXPECT_NE(std::string::npos, readme.find("for 0 to " + std::to_string(lastOwnText) + ";"))
        << "the README does not give " << lastOwnText << " as the last code with a text of its own";
    EXPECT_NE(std::string::npos, readme.find("gives \"" + invalid + "\""));

    int rows = 0;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        // | <code> | "<text>" |
        std::istringstream cells(line);
        std::string bar, quotedText;
        int code = 0;
        if (!(cells >> bar >> code >> bar) || bar != "|" || line.compare(0, 2, "| ") != 0) continue;
        std::getline(cells >> std::ws, quotedText);
        const std::string tail = "\" |";
        if (quotedText.size() < 1 + tail.size() || quotedText[0] != '"' ||
            quotedText.compare(quotedText.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        ++rows;
        EXPECT_EQ(api.getErrorString(code), quotedText.substr(1, quotedText.size() - 1 - tail.size()))
            << "the README's row of code " << code;
    }
    EXPECT_EQ(3, rows) << "the README's table of the codes a page function receives";
}

}  // namespace
