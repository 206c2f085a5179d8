// The module's copy of the browser's table and its wrappers, and the
// plug-in's table as the module fills it.
#include "NpapiCore/NpapiPluginModule.h"
#include "support/fake_npapi_browser.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using FB::Npapi::NpapiPluginModule;

// The zeroed destination lets the tests tell which entries the copy wrote. The const_cast is there
// because the fake's table() is not const.
NPNetscapeFuncs copyOf(const fakenp::FakeNpapiBrowser& browser) {
    NPNetscapeFuncs copy;
    std::memset(&copy, 0, sizeof(copy));
    FB::Npapi::copyBrowserFuncTable(&copy, static_cast<const NPNetscapeFuncs*>(
                                               const_cast<fakenp::FakeNpapiBrowser&>(browser).table()));
    return copy;
}

// Entries appear with the version that brings them: popups at 16, enumerate at 18, the async call
// at 19, URL values and authentication at 22, timers at 23. Construct and setexception are copied
// even at 15.
TEST(BrowserFuncTableCopy, EachVersionBringsItsEntries) {
    const struct {
        uint16_t version;
        bool popups, enumerate, asyncCall, valueForUrl, timers;
    } cases[] = {
        {15, false, false, false, false, false},
        {16, true, false, false, false, false},
        {18, true, true, false, false, false},
        {19, true, true, true, false, false},
        {22, true, true, true, true, false},
        {23, true, true, true, true, true},
        {27, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        fakenp::FakeNpapiBrowser browser(c.version);
        const NPNetscapeFuncs copy = copyOf(browser);
        EXPECT_EQ(copy.version, c.version);
        EXPECT_NE(copy.construct, nullptr) << c.version;  // whatever the version
        EXPECT_NE(copy.setexception, nullptr) << c.version;
        EXPECT_EQ(copy.pushpopupsenabledstate != nullptr, c.popups) << c.version;
        EXPECT_EQ(copy.enumerate != nullptr, c.enumerate) << c.version;
        EXPECT_EQ(copy.pluginthreadasynccall != nullptr, c.asyncCall) << c.version;
        EXPECT_EQ(copy.getvalueforurl != nullptr, c.valueForUrl) << c.version;
        EXPECT_EQ(copy.getauthenticationinfo != nullptr, c.valueForUrl) << c.version;
        EXPECT_EQ(copy.scheduletimer != nullptr, c.timers) << c.version;
        // These three entries stay null at every version listed.
        EXPECT_EQ(copy.getJavaEnv, nullptr);
        EXPECT_EQ(copy.popupcontextmenu, nullptr);
        EXPECT_EQ(copy.urlredirectresponse, nullptr);
    }
}

// An older browser's table ends at its size; what lies beyond is not its.
TEST(BrowserFuncTableCopy, NothingPastTheTablesSizeIsRead) {
    // 8 header bytes, then 44 eight-byte slots, so slots 0 to 43 lie within the table.
    const uint16_t size = 8 + 8 * 44;  // up to and including entry 43, the async call
    fakenp::FakeNpapiBrowser browser(27, size);
    // The 0xab fill makes any read past the size show up as a non-null pointer. Construct,
    // getvalueforurl and scheduletimer lie beyond it and must stay null, even though version 27
    // would otherwise bring them.
    std::vector<unsigned char> padded(sizeof(NPNetscapeFuncs), 0xab);  // junk past the size
    std::memcpy(padded.data(), browser.table(), size);
    NPNetscapeFuncs copy;
    std::memset(&copy, 0, sizeof(copy));
    FB::Npapi::copyBrowserFuncTable(&copy, reinterpret_cast<const NPNetscapeFuncs*>(padded.data()));
    EXPECT_NE(copy.pluginthreadasynccall, nullptr);
    EXPECT_EQ(copy.construct, nullptr);
    EXPECT_EQ(copy.getvalueforurl, nullptr);
    EXPECT_EQ(copy.scheduletimer, nullptr);
}

TEST(PluginFuncTableFill, TheThirteenCallbacksAreWrittenAndNothingElse) {
    NPPluginFuncs table;
    // Every pointer slot starts out with the same 0x5a fill, so javaClass's value serves as a
    // marker for any slot the fill leaves alone.
    std::memset(&table, 0x5a, sizeof(table));
    table.size = sizeof(table);
    table.version = 0x1234;
    void* const marker = table.javaClass;
    NpapiPluginModule().fillPluginFuncTable(&table);

    EXPECT_EQ(table.size, sizeof(table));
    // Size and version are checked to show the fill does not rewrite the table's header fields.
    EXPECT_EQ(table.version, 0x1234);
    EXPECT_EQ(table.javaClass, marker);
    EXPECT_EQ(table.newp, &NpapiPluginModule::NPP_New);
    EXPECT_EQ(table.destroy, &NpapiPluginModule::NPP_Destroy);
    EXPECT_EQ(table.setwindow, &NpapiPluginModule::NPP_SetWindow);
    EXPECT_EQ(table.newstream, &NpapiPluginModule::NPP_NewStream);
    EXPECT_EQ(table.destroystream, &NpapiPluginModule::NPP_DestroyStream);
    EXPECT_EQ(table.asfile, &NpapiPluginModule::NPP_StreamAsFile);
    EXPECT_EQ(table.writeready, &NpapiPluginModule::NPP_WriteReady);
    EXPECT_EQ(table.write, &NpapiPluginModule::NPP_Write);
    EXPECT_EQ(table.print, &NpapiPluginModule::NPP_Print);
    EXPECT_EQ(table.event, &NpapiPluginModule::NPP_HandleEvent);
    EXPECT_EQ(table.urlnotify, &NpapiPluginModule::NPP_URLNotify);
    EXPECT_EQ(table.getvalue, &NpapiPluginModule::NPP_GetValue);
    EXPECT_EQ(table.setvalue, &NpapiPluginModule::NPP_SetValue);
    // Slots beyond the thirteen callbacks still hold the marker, so the fill wrote nothing there.
    EXPECT_EQ(table.gotfocus, marker);
    EXPECT_EQ(table.getsiteswithdata, marker);
}

TEST(PluginFuncTableFill, AShortTableIsWrittenOnlyWithinItsSize) {
    std::vector<unsigned char> bytes(sizeof(NPPluginFuncs), 0x5a);
    NPPluginFuncs* table = reinterpret_cast<NPPluginFuncs*>(bytes.data());
    // The size covers the header and four slots: newp, destroy, setwindow and newstream.
    table->size = 8 + 8 * 4;  // newp to newstream
    NpapiPluginModule().fillPluginFuncTable(table);
    EXPECT_EQ(table->newstream, &NpapiPluginModule::NPP_NewStream);
    // Every byte from the end of the stated size onwards must keep its 0x5a fill.
    for (std::size_t i = 8 + 8 * 4; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0x5a) << "byte " << i;
}

// Without a browser table each wrapper returns a fixed default without calling anything: null for
// allocations and identifiers, 0 for a flush, true for "is a string", 1 for an int, and the object
// itself from retain. The output array is left as it was.
TEST(NpapiPluginModuleWrappers, AMissingBrowserFunctionAnswersItsDefault) {
    NpapiPluginModule module;  // no browser table taken
    NPObject object;
    EXPECT_EQ(module.npnMemAlloc(8), nullptr);
    module.npnMemFree(&object);  // nothing freed, nothing called
    EXPECT_EQ(module.npnMemFlush(8), 0u);
    EXPECT_EQ(module.npnGetStringIdentifier("x"), nullptr);
    EXPECT_EQ(module.npnGetIntIdentifier(3), nullptr);
    EXPECT_TRUE(module.npnIdentifierIsString(nullptr));
    EXPECT_EQ(module.npnUTF8FromIdentifier(nullptr), nullptr);
    EXPECT_EQ(module.npnIntFromIdentifier(nullptr), 1);
    EXPECT_EQ(module.npnRetainObject(&object), &object);
    NPIdentifier untouched = &object;
    const NPUTF8* names[] = {"a"};
    module.npnGetStringIdentifiers(names, 1, &untouched);
    EXPECT_EQ(untouched, &object);
    EXPECT_EQ(module.identifierText(nullptr), "");
}

// The table version 0x1b is 27, which also matches the plug-in's minor version, so the browser's
// minor number below comes out equal to it.
TEST(NpapiPluginModuleWrappers, IdentifiersAndVersionsComeFromTheBrowser) {
    fakenp::FakeNpapiBrowser browser(0x1b);
    NpapiPluginModule module;
    module.takeBrowserFuncTable(static_cast<const NPNetscapeFuncs*>(browser.table()));
    EXPECT_EQ(module.identifierText(module.npnGetStringIdentifier("name")), "name");
    // An int identifier gives no UTF-8 text, so its text is empty. Zero outstanding blocks shows
    // the text copied for "name" was handed back to the browser.
    EXPECT_EQ(module.identifierText(module.npnGetIntIdentifier(4)), "");  // the browser gives no text
    EXPECT_EQ(browser.outstandingBlocks(), 0u);
    int pluginMajor, pluginMinor, browserMajor, browserMinor;
    // The plug-in reports 0.27, and the browser's major and minor come from its table version, 0
    // and 0x1b.
    module.queryVersions(&pluginMajor, &pluginMinor, &browserMajor, &browserMinor);
    EXPECT_EQ(pluginMajor, 0);
    EXPECT_EQ(pluginMinor, 27);
    EXPECT_EQ(browserMajor, 0);
    EXPECT_EQ(browserMinor, 0x1b);
    browser.tearDownPage();
    EXPECT_TRUE(browser.leftovers().empty());
}

}  // namespace
