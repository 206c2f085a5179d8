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

// A "|", any spaces, then a number: a line that starts as a row of the
// table of codes.
bool startsAsCodeRow(const std::string& line) {
    if (line.empty() || line[0] != '|') return false;
    std::size_t i = line.find_first_not_of(' ', 1);
    if (i != std::string::npos && line[i] == '-') ++i;
    return i < line.size() && line[i] >= '0' && line[i] <= '9';
}

// Reads `| code | "text" |`; false for a line of any other form.
bool readCodeRow(const std::string& line, int& code, std::string& text) {
    const std::string open = "| ", middle = " | \"", close = "\" |";
    if (line.compare(0, open.size(), open) != 0) return false;
    const std::size_t numberEnd = line.find(middle, open.size());
    if (numberEnd == std::string::npos) return false;
    const std::string number = line.substr(open.size(), numberEnd - open.size());
    const std::size_t sign = !number.empty() && number[0] == '-' ? 1 : 0;
    if (number.size() <= sign || number.size() - sign > 9 ||
        number.find_first_not_of("0123456789", sign) != std::string::npos)
        return false;
    const std::size_t textStart = numberEnd + middle.size();
    if (line.size() < textStart + close.size() ||
        line.compare(line.size() - close.size(), close.size(), close) != 0)
        return false;
    code = std::stoi(number);
    text = line.substr(textStart, line.size() - close.size() - textStart);
    return true;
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
// that code's text exactly, trailing spaces included, and no line that
// looks like a row of that table escapes the check.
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

    // Every line that starts as a row of the code table must be one, in the
    // table's form, or it is named.
    int rows = 0, lineNumber = 0;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        if (!startsAsCodeRow(line)) continue;
        int code = 0;
        std::string text;
        if (!readCodeRow(line, code, text)) {
            ADD_FAILURE() << "README line " << lineNumber << " is not in the form | code | \"text\" |: " << line;
            continue;
        }
        ++rows;
        EXPECT_EQ(api.getErrorString(code), text) << "README line " << lineNumber << ": " << line;
    }
    EXPECT_EQ(3, rows) << "the README's table of the codes a page function receives";
}

}  // namespace
