#pragma once
// Page objects and a host that write every access to one shared journal, in
// order, as "<label> <access>": "el read innerHTML", "el call
// getAttribute(id)", "el write width=7", "el index 1", "host wrapElement(b)".
// A test sees which script members an operation used, on which object, and
// whether the host made the wrapper.
#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "ScriptingCore/DOM/Document.h"
#include "ScriptingCore/DOM/Window.h"
#include "ScriptingCore/fake_page_object.h"
#include "support/fake_browser_host.h"

namespace testsupport {

typedef std::vector<std::string> Journal;

inline std::string describe(const FB::variant& value) {
    if (value.holdsNull()) return "null";
    if (const FB::JSObjectPtr* object = FB::variant_detail::heldAs<FB::JSObjectPtr>(value)) {
        return *object ? std::string("object") : "null";
    }
    return value.convertTo<std::string>();
}

class JournalPageObject : public FakePageObject {
public:
    JournalPageObject(const boost::shared_ptr<FB::BrowserHost>& host, Journal* journal, std::string label)
        : FakePageObject(host), label(std::move(label)), journal(journal) {}

    const std::string label;
    // Results of callMethod by method name; other methods answer undefined.
    std::map<std::string, FB::variant> results;

    FB::variant readProperty(const std::string& name) override {
        note("read " + name);
        return FakePageObject::readProperty(name);
    }
    using FakePageObject::readProperty;
    void writeProperty(const std::string& name, const FB::variant& value) override {
        note("write " + name + "=" + describe(value) + (value.heldType() == typeid(int) ? " (int)" : ""));
    }
    FB::variant readIndex(int index) override {
        note("index " + std::to_string(index));
        return FakePageObject::readIndex(index);
    }
    void writeIndex(int index, const FB::variant& value) override {
        note("write [" + std::to_string(index) + "]=" + describe(value));
    }
    FB::variant callMethod(const std::string& name, const FB::VariantList& args) override {
        std::string call = "call " + name + "(";
        for (size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + labelOf(args[i]);
        note(call + ")");
        const auto found = results.find(name);
        return found == results.end() ? FB::variant(FB::variant_detail::empty()) : found->second;
    }

    // A journal label for a value: the label of a journal page object, else
    // its description.
    static std::string labelOf(const FB::variant& value) {
        if (const FB::JSObjectPtr* object = FB::variant_detail::heldAs<FB::JSObjectPtr>(value)) {
            if (auto page = boost::dynamic_pointer_cast<JournalPageObject>(*object)) return page->label;
        }
        return describe(value);
    }

private:
    void note(const std::string& access) { journal->push_back(label + " " + access); }
    Journal* journal;
};

// Notes each wrapper the host makes.
class JournalHost : public FakeBrowserHost {
public:
    Journal journal;

    boost::shared_ptr<FB::DOM::Window> wrapWindow(const FB::JSObjectPtr& object) override {
        note("wrapWindow", object);
        return FakeBrowserHost::wrapWindow(object);
    }
    boost::shared_ptr<FB::DOM::Document> wrapDocument(const FB::JSObjectPtr& object) override {
        note("wrapDocument", object);
        return FakeBrowserHost::wrapDocument(object);
    }
    boost::shared_ptr<FB::DOM::Element> wrapElement(const FB::JSObjectPtr& object) override {
        note("wrapElement", object);
        return FakeBrowserHost::wrapElement(object);
    }
    boost::shared_ptr<FB::DOM::Node> wrapNode(const FB::JSObjectPtr& object) override {
        note("wrapNode", object);
        return FakeBrowserHost::wrapNode(object);
    }

private:
    void note(const char* what, const FB::JSObjectPtr& object) {
        journal.push_back(std::string("host ") + what + "(" + JournalPageObject::labelOf(FB::variant(object)) + ")");
    }
};

}  // namespace testsupport
