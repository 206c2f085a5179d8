#pragma once
// A page object as a browser would hand one to the plug-in: properties,
// array elements and member names set by the test, and a record of what the
// plug-in read and called. Reading a property that was not set raises
// FB::invalid_member, as a page refusing the read would.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScriptingCore/JSObject.h"
#include "ScriptingCore/Variant.h"

namespace testsupport {

class FakePageObject : public FB::JSObject {
public:
    explicit FakePageObject(const boost::shared_ptr<FB::BrowserHost>& host =
                                boost::shared_ptr<FB::BrowserHost>())
        : FB::JSObject(host) {}

    FB::VariantMap properties;
    std::vector<FB::variant> elements;  // readIndex beyond them reads undefined
    std::vector<std::string> memberNames;
    FB::JSAPIPtr inner;

    std::vector<std::string> propertiesRead;
    std::vector<int> indicesRead;

    struct Write {
        std::string name;
        FB::variant value;
        std::thread::id thread;
    };
    std::vector<Write> writes() const {
        std::lock_guard<std::mutex> lock(writesMutex);
        return writeLog;
    }

    bool isUsable() override { return true; }
    FB::JSAPIPtr innerApi() override { return inner; }
    void markInvalid() override {}
    void listMemberNames(std::vector<std::string>& names) override { names = memberNames; }
    using FB::JSObject::listMemberNames;
    std::size_t memberCount() override { return memberNames.size(); }
    bool methodExists(const std::string&) override { return false; }
    bool propertyExists(const std::string& name) override { return properties.count(name) != 0; }
    bool indexExists(int index) override { return index >= 0 && index < static_cast<int>(elements.size()); }
    FB::variant readProperty(const std::string& name) override {
        propertiesRead.push_back(name);
        const auto found = properties.find(name);
        if (found == properties.end()) throw FB::invalid_member(name);
        return found->second;
    }
    using FB::JSObject::readProperty;
    void writeProperty(const std::string& name, const FB::variant& value) override {
        std::lock_guard<std::mutex> lock(writesMutex);
        writeLog.push_back(Write{name, value, std::this_thread::get_id()});
    }
    FB::variant readIndex(int index) override {
        indicesRead.push_back(index);
        if (indexExists(index)) return elements[static_cast<std::size_t>(index)];
        return FB::variant(FB::variant_detail::empty());
    }
    void writeIndex(int, const FB::variant&) override {}
    void deleteProperty(const std::string&) override {}
    void deleteIndex(int) override {}
    FB::variant callMethod(const std::string&, const FB::VariantList&) override { return FB::variant(); }
    FB::variant constructObject(const FB::VariantList&) override { return FB::variant(); }

private:
    mutable std::mutex writesMutex;
    std::vector<Write> writeLog;
};

// A page object whose queued calls are recorded where the page call helper
// would run them, so a test sees what reached the main thread, and where.
class QueuedCallRecorder : public FakePageObject {
public:
    using FakePageObject::FakePageObject;

    struct QueuedCall {
        FB::VariantList args;
        std::string name;
        std::thread::id thread;
    };
    std::vector<QueuedCall> queuedCalls() const {
        std::lock_guard<std::mutex> lock(callsMutex);
        return calls;
    }

    void runQueuedCall(const FB::VariantList& args, const std::string& name) override {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls.push_back(QueuedCall{args, name, std::this_thread::get_id()});
    }

private:
    mutable std::mutex callsMutex;
    std::vector<QueuedCall> calls;
};

}  // namespace testsupport
