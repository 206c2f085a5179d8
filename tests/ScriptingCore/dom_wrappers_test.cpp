// The page DOM wrappers: which script members each operation reads, writes
// and calls, on which page object, and which results the host wraps.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/make_shared.hpp>

#include "ScriptingCore/DOM/Document.h"
#include "ScriptingCore/DOM/Element.h"
#include "ScriptingCore/DOM/Node.h"
#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/journal_page_object.h"

namespace {

using FB::variant;
using testsupport::Journal;
using testsupport::JournalHost;
using testsupport::JournalPageObject;

// The script null, kept apart from the empty (undefined) variant; the tests use both to show that
// each counts as no object.
const variant null = variant(FB::variant_detail::null());

// "Element(a)": the wrapper's most derived class and its page object.
std::string describe(const FB::DOM::NodePtr& node) {
    // An empty pointer reads as "empty", so a row can expect no wrapper instead of dereferencing
    // null.
    if (!node) return "empty";
    // The first cast that succeeds names the kind, so the order decides the name for a wrapper
    // that casts to more than one of these. A wrapper that casts to none reads as "Node".
    const char* kind = boost::dynamic_pointer_cast<FB::DOM::Document>(node)  ? "Document"
                       : boost::dynamic_pointer_cast<FB::DOM::Element>(node) ? "Element"
                       : boost::dynamic_pointer_cast<FB::DOM::Window>(node)  ? "Window"
                                                                             : "Node";
    // The label comes from the wrapped page object; a Document wrapping doc gives "Document(doc)".
    return std::string(kind) + "(" + JournalPageObject::labelOf(variant(node->scriptObject())) + ")";
}

// For raw script objects such as newArray's result, which are not wrapped, so only the label
// shows, e.g. "arr".
std::string describe(const FB::JSObjectPtr& object) { return JournalPageObject::labelOf(variant(object)); }

// Every page object writes into the one JournalHost journal, so a single list shows page accesses
// and host wraps interleaved in call order.
class DomWrappers : public testing::Test {
protected:
    // Members are initialised in declaration order, so host has to come before the page objects
    // that page() binds to it.
    boost::shared_ptr<JournalHost> host = boost::make_shared<JournalHost>();

    boost::shared_ptr<JournalPageObject> page(const std::string& label) {
        return boost::make_shared<JournalPageObject>(host, &host->journal, label);
    }

    // Each label is the name that shows in journal entries and in describe output.
    boost::shared_ptr<JournalPageObject> win = page("win"), loc = page("loc"), doc = page("doc"), el = page("el"),
                                         kids = page("kids"), a = page("a"), b = page("b"), found = page("found"),
                                         made = page("made"), body = page("body"), arr = page("arr"),
                                         obj = page("obj");

    // These wrappers are built directly, not through the host, so making them leaves no "host
    // wrap" entry; only results returned by operations go through the host.
    FB::DOM::WindowPtr window = boost::make_shared<FB::DOM::Window>(win);
    FB::DOM::DocumentPtr document = boost::make_shared<FB::DOM::Document>(doc);
    FB::DOM::ElementPtr element = boost::make_shared<FB::DOM::Element>(el);

    void SetUp() override {
        win->properties = {{"document", variant(doc)}, {"location", variant(loc)}};
        win->results = {{"Array", variant(arr)}, {"Object", variant(obj)}};
        loc->properties = {{"href", variant("http://a.example/x")}};
        doc->properties = {{"window", variant(win)}, {"body", variant(body)}};
        doc->results = {{"createElement", variant(made)}};
        // parentNode is null, so the root's parentElement is empty. el's elements serve nodeAt and
        // elementAt, and kids's elements serve childAt.
        el->properties = {{"innerHTML", variant("<b>x</b>")}, {"width", variant(3)},   {"scrollWidth", variant(4)},
                          {"height", variant(5)},           {"scrollHeight", variant(6)}, {"childNodes", variant(kids)},
                          {"parentNode", null},             {"firstChild", variant(a)}};
        el->elements = {variant(a), variant(b)};
        // Results by method name; any method not listed answers undefined.
        el->results = {{"getAttribute", variant("v")}, {"getElementById", variant(found)}, {"appendChild", variant(a)}};
        kids->properties = {{"length", variant(2)}};
        kids->elements = {variant(a), variant(b)};
    }

    void TearDown() override {
        // The window and its document refer to each other, as in a page.
        for (const auto& object : {win, doc}) object->properties.clear();
    }
};

// Table-driven: each row runs with an empty journal and must return the expected text and leave
// exactly the expected entries, in order.
TEST_F(DomWrappers, OperationsUseTheirScriptMembers) {
    struct Row {
        const char* operation;
        std::function<std::string()> run;
        std::string result;
        Journal journal;
    };
    // Adapts a void operation into a row that returns "", so it fits the string-returning run.
    auto none = [](std::function<void()> f) { return [f] { f(); return std::string(); }; };
    // childA is built without the host, so passing it to addChild adds no wrap entry; the wrap
    // that follows in the journal comes from appendChild's result.
    const FB::DOM::NodePtr childA = boost::make_shared<FB::DOM::Node>(a);
    // Wide names reach the page as UTF-8, and ints stay ints ("(int)"). childCount goes through
    // nodeProperty, so kids is wrapped by the host before length is read. childAt, elementProperty
    // and elementAt make their wrappers without the host. addChild with an empty node still
    // forwards null and wraps whatever appendChild returns.
    const Row rows[] = {
        // Node
        {"scriptObject", [&] { return describe(element->scriptObject()); }, "el", {}},
        {"nodeProperty", [&] { return describe(element->nodeProperty("childNodes")); }, "Node(kids)",
         {"el read childNodes", "host wrapNode(kids)"}},
        {"nodeProperty wide", [&] { return describe(element->nodeProperty(std::wstring(L"childNodes"))); },
         "Node(kids)", {"el read childNodes", "host wrapNode(kids)"}},
        {"nodeAt", [&] { return describe(element->nodeAt(1)); }, "Node(b)", {"el index 1", "host wrapNode(b)"}},
        {"assignProperty", none([&] { element->assignProperty("title", variant("t")); }), "", {"el write title=t"}},
        {"assignProperty wide", none([&] { element->assignProperty(std::wstring(L"t\u00e9"), variant(1)); }), "",
         {"el write t\xc3\xa9=1 (int)"}},
        {"assignIndex", none([&] { element->assignIndex(2, variant("z")); }), "", {"el write [2]=z"}},
        {"addChild", [&] { return describe(element->addChild(childA)); }, "Node(a)",
         {"el call appendChild(a)", "host wrapNode(a)"}},
        {"addChild empty", [&] { return describe(element->addChild(FB::DOM::NodePtr())); }, "Node(a)",
         {"el call appendChild(null)", "host wrapNode(a)"}},
        // Element
        {"readInnerHtml", [&] { return element->readInnerHtml(); }, "<b>x</b>", {"el read innerHTML"}},
        {"writeInnerHtml", none([&] { element->writeInnerHtml("<i>"); }), "", {"el write innerHTML=<i>"}},
        {"readWidth", [&] { return std::to_string(element->readWidth()); }, "3", {"el read width"}},
        {"writeWidth", none([&] { element->writeWidth(7); }), "", {"el write width=7 (int)"}},
        {"readScrollWidth", [&] { return std::to_string(element->readScrollWidth()); }, "4", {"el read scrollWidth"}},
        {"readHeight", [&] { return std::to_string(element->readHeight()); }, "5", {"el read height"}},
        {"writeHeight", none([&] { element->writeHeight(8); }), "", {"el write height=8 (int)"}},
        {"readScrollHeight", [&] { return std::to_string(element->readScrollHeight()); }, "6",
         {"el read scrollHeight"}},
        {"childCount", [&] { return std::to_string(element->childCount()); }, "2",
         {"el read childNodes", "host wrapNode(kids)", "kids read length"}},
        {"childAt (made without the host)", [&] { return describe(element->childAt(1)); }, "Element(b)",
         {"el read childNodes", "kids index 1"}},
        {"parentElement of the root", [&] { return describe(element->parentElement()); }, "empty",
         {"el read parentNode"}},
        {"elementProperty", [&] { return describe(element->elementProperty("firstChild")); }, "Element(a)",
         {"el read firstChild"}},
        {"elementAt", [&] { return describe(element->elementAt(0)); }, "Element(a)", {"el index 0"}},
        {"readAttribute", [&] { return element->readAttribute("id"); }, "v", {"el call getAttribute(id)"}},
        {"findById", [&] { return describe(element->findById("f")); }, "Element(found)",
         {"el call getElementById(f)", "host wrapElement(found)"}},
        // Document
        {"windowObject", [&] { return describe(document->windowObject()); }, "Window(win)",
         {"doc read window", "host wrapWindow(win)"}},
        {"bodyElement", [&] { return describe(document->bodyElement()); }, "Element(body)",
         {"doc read body", "host wrapElement(body)"}},
        {"makeElement", [&] { return describe(document->makeElement("div")); }, "Element(made)",
         {"doc call createElement(div)", "host wrapElement(made)"}},
        // Window
        {"documentObject", [&] { return describe(window->documentObject()); }, "Document(doc)",
         {"win read document", "host wrapDocument(doc)"}},
        {"showAlert", none([&] { window->showAlert("hi"); }), "", {"win call alert(hi)"}},
        {"showAlert wide", none([&] { window->showAlert(std::wstring(L"\u00e9")); }), "",
         {"win call alert(\xc3\xa9)"}},
        {"newArray (not wrapped)", [&] { return describe(window->newArray()); }, "arr", {"win call Array()"}},
        {"newObject (not wrapped)", [&] { return describe(window->newObject()); }, "obj", {"win call Object()"}},
        {"locationHref", [&] { return window->locationHref(); }, "http://a.example/x",
         {"win read location", "host wrapNode(loc)", "loc read href"}},
    };
    for (const Row& row : rows) {
        // The trace names the failing row, and the journal is cleared so entries from earlier rows
        // do not count.
        SCOPED_TRACE(row.operation);
        host->journal.clear();
        EXPECT_EQ(row.result, row.run());
        EXPECT_EQ(row.journal, host->journal);
    }
}

// Null and undefined objects both give empty wrappers or a zero count, and none of these paths
// asks the host to wrap anything.
TEST_F(DomWrappers, MissingObjectsGiveEmptyResultsWithoutTheHost) {
    doc->properties["body"] = null;
    el->properties["childNodes"] = variant(FB::variant_detail::empty());
    el->results["getElementById"] = null;
    EXPECT_FALSE(document->bodyElement());
    EXPECT_FALSE(element->findById("nobody"));
    EXPECT_EQ(0, element->childCount());
    EXPECT_FALSE(element->childAt(0));
    // rfind("host", 0) is 0 only when the entry starts with "host", so every entry must be a page
    // access rather than a wrap.
    for (const std::string& entry : host->journal) EXPECT_NE(0u, entry.rfind("host", 0)) << entry;
}

// A page address is never empty: a window without a location is an error, not
// an address that no site test could make sense of.
TEST_F(DomWrappers, LocationThatIsNoObjectIsAScriptError) {
    // Both null and undefined must raise script_error, with what() naming "location".
    for (const variant& location : {null, variant(FB::variant_detail::empty())}) {
        win->properties["location"] = location;
        try {
            window->locationHref();
            // Reached only when locationHref returns instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const FB::script_error& e) {
            EXPECT_STREQ("location", e.what());
        }
    }
}

TEST_F(DomWrappers, FindByTagNameWrapsEachElementInThePagesOrder) {
    auto list = page("list");
    list->properties = {{"length", variant(3)}};
    // The null in the middle stays as an empty pointer at index 1, so the result keeps the page's
    // length and order.
    list->elements = {variant(a), null, variant(b)};
    el->results["getElementsByTagName"] = variant(list);
    const std::vector<FB::DOM::ElementPtr> elements = element->findByTagName(std::wstring(L"p"));
    ASSERT_EQ(3u, elements.size());
    EXPECT_EQ("Element(a)", describe(elements[0]));
    EXPECT_FALSE(elements[1]);
    EXPECT_EQ("Element(b)", describe(elements[2]));
    // All three indices are read before any wrap, and the null element is never wrapped.
    EXPECT_EQ((Journal{"el call getElementsByTagName(p)", "list read length", "list index 0", "list index 1",
                       "list index 2", "host wrapElement(a)", "host wrapElement(b)"}),
              host->journal);

    // A length of 0 and a null result both give an empty vector without an error.
    list->properties["length"] = variant(0);
    EXPECT_TRUE(element->findByTagName("p").empty());
    el->results["getElementsByTagName"] = null;
    EXPECT_TRUE(element->findByTagName("p").empty());

    // A list of page objects handed over as it is.
    el->results["getElementsByTagName"] = variant(std::vector<FB::JSObjectPtr>{b, a}, true);
    host->journal.clear();
    const std::vector<FB::DOM::ElementPtr> given = element->findByTagName("p");
    ASSERT_EQ(2u, given.size());
    EXPECT_EQ("Element(b)", describe(given[0]));
    EXPECT_EQ((Journal{"el call getElementsByTagName(p)", "host wrapElement(b)", "host wrapElement(a)"}),
              host->journal);
}

TEST_F(DomWrappers, FindByTagNameRefusesWhatIsNoPageArray) {
    // An int and a VariantList both fail the cast to a page object, and e.to names JSObjectPtr as
    // the target type.
    for (const variant& result : {variant(5), variant(FB::VariantList{variant(a)})}) {
        SCOPED_TRACE(result.heldType().name());
        el->results["getElementsByTagName"] = result;
        try {
            element->findByTagName("p");
            ADD_FAILURE() << "no error";
        } catch (const FB::bad_variant_cast& e) {
            EXPECT_STREQ(typeid(FB::JSObjectPtr).name(), e.to);
        }
    }
    // The page refusing the read of "length" arrives as a plain script error.
    auto broken = page("broken");
    el->results["getElementsByTagName"] = variant(broken);
    try {
        element->findByTagName("p");
        ADD_FAILURE() << "no error";
    } catch (const FB::script_error& e) {
        // The typeid check requires exactly script_error, not a type derived from it, while the
        // message must match the one invalid_member gives for "length".
        EXPECT_EQ(typeid(FB::script_error), typeid(e));
        EXPECT_EQ(FB::invalid_member("length").message, e.message);
    }
}

// Conversion failures and page errors reach the caller as they are: a string width or an int
// childNodes raises bad_variant_cast, and a missing innerHTML raises invalid_member.
TEST_F(DomWrappers, ValuesOfTheWrongKindAndPageErrorsReachTheCaller) {
    el->properties["width"] = variant("wide");
    el->properties["childNodes"] = variant(5);
    EXPECT_THROW(element->readWidth(), FB::bad_variant_cast);
    EXPECT_THROW(element->nodeProperty("childNodes"), FB::bad_variant_cast);
    EXPECT_THROW(element->childAt(0), FB::bad_variant_cast);
    el->results["getAttribute"] = variant(a);
    EXPECT_THROW(element->readAttribute("x"), FB::bad_variant_cast);
    el->properties.erase("innerHTML");
    EXPECT_THROW(element->readInnerHtml(), FB::invalid_member);
}

TEST(DomWrappersHostGone, WrappingAResultRaisesBadWeakPtr) {
    Journal journal;
    auto host = boost::make_shared<testsupport::FakeBrowserHost>();
    auto win = boost::make_shared<JournalPageObject>(host, &journal, "win");
    auto loc = boost::make_shared<JournalPageObject>(host, &journal, "loc");
    win->properties = {{"location", variant(loc)}, {"document", null}};
    loc->properties = {{"href", variant("http://a.example/")}};
    FB::DOM::Window window(win);
    // Drops the only owning pointer to the host made in this test.
    host.reset();
    // Wrapping the location needs the host, which is gone, so locationHref raises
    // boost::bad_weak_ptr.
    EXPECT_THROW(window.locationHref(), boost::bad_weak_ptr);
    EXPECT_FALSE(window.documentObject());  // nothing to wrap: the host is not needed
}

// Each wrap method makes its own kind around the same object, shared_from_this hands back the same
// pointer, and an empty object raises invalid_argument.
TEST(DomWrappersHost, WrapsMakeOwnedWrappersOfTheirKind) {
    auto host = boost::make_shared<testsupport::FakeBrowserHost>();
    auto object = boost::make_shared<testsupport::FakePageObject>(host);
    const FB::DOM::NodePtr made[] = {host->wrapWindow(object), host->wrapDocument(object), host->wrapElement(object),
                                     host->wrapNode(object)};
    EXPECT_TRUE(boost::dynamic_pointer_cast<FB::DOM::Window>(made[0]));
    EXPECT_TRUE(boost::dynamic_pointer_cast<FB::DOM::Document>(made[1]));
    EXPECT_TRUE(boost::dynamic_pointer_cast<FB::DOM::Element>(made[2]));
    // wrapNode makes a plain Node, which does not cast to Element.
    EXPECT_FALSE(boost::dynamic_pointer_cast<FB::DOM::Element>(made[3]));
    for (const FB::DOM::NodePtr& node : made) {
        EXPECT_EQ(node, node->shared_from_this());
        EXPECT_EQ(FB::JSObjectPtr(object), node->scriptObject());
    }
    EXPECT_THROW(host->wrapElement(FB::JSObjectPtr()), std::invalid_argument);
}

}  // namespace
