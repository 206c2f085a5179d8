#pragma once
// Concrete scriptable objects for the tests of the scriptable-object base:
// every member operation records the (narrow) name it was given, so a test
// can see what the wide forms pass on, and the base's protected state is
// readable.
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "ScriptingCore/JSAPIImpl.h"

namespace teststub {

// The object bodies are shared by a bare FB::JSAPI (no zones, no listeners,
// as a page object is) and an FB::JSAPIImpl.
template <typename Base>
class Recording : public Base {
public:
    using Base::Base;

    std::string lastName;
    std::vector<std::string> members{"b", "\xc3\xa9", "a"};

    void markInvalid() override {}
    void listMemberNames(std::vector<std::string>& names) override { names = members; }
    using Base::listMemberNames;
    std::size_t memberCount() override { return members.size(); }
    bool methodExists(const std::string& name) override { return record(name) == "echo"; }
    bool methodObjectExists(const std::string& name) override {
        record(name);
        return Base::methodObjectExists(name);
    }
    bool propertyExists(const std::string& name) override { return !record(name).empty(); }
    bool indexExists(int) override { return false; }
    FB::JSAPIPtr methodObject(const std::string& name) override {
        record(name);
        return Base::methodObject(name);
    }
    FB::variant readProperty(const std::string& name) override { return FB::variant(record(name)); }
    void writeProperty(const std::string& name, const FB::variant&) override { record(name); }
    FB::variant readIndex(int) override { return FB::variant(); }
    void writeIndex(int, const FB::variant&) override {}
    void deleteProperty(const std::string& name) override { record(name); }
    void deleteIndex(int) override {}
    FB::variant callMethod(const std::string& name, const FB::VariantList& args) override {
        record(name);
        return FB::variant(static_cast<int>(args.size()));
    }
    FB::variant constructObject(const FB::VariantList&) override { return FB::variant(); }

private:
    const std::string& record(const std::string& name) { return lastName = name; }
};

class PlainObject : public Recording<FB::JSAPI> {};

class ImplObject : public Recording<FB::JSAPIImpl> {
public:
    using Recording<FB::JSAPIImpl>::Recording;

    void markInvalid() override { FB::JSAPIImpl::markInvalid(); }
    void eventNameHook(const std::string& name) override { lastName = name; }
    using FB::JSAPIImpl::eventNameHook;

    bool validNow() const { return isValid; }
    // The zone stack as the calling thread sees it: the base zone, then the
    // zones this thread entered.
    std::deque<int> zones() {
        boost::recursive_mutex::scoped_lock lock(zoneMutex);
        std::deque<int> stack{zoneBase};
        const auto own = enteredZones.find(std::this_thread::get_id());
        if (own != enteredZones.end()) stack.insert(stack.end(), own->second.begin(), own->second.end());
        return stack;
    }
    // Threads with zones of their own entered.
    std::size_t threadsInZones() {
        boost::recursive_mutex::scoped_lock lock(zoneMutex);
        return enteredZones.size();
    }
    std::vector<FB::JSAPIWeakPtr> proxyList() {
        boost::recursive_mutex::scoped_lock lock(proxyMutex);
        return proxies;
    }
};

}  // namespace teststub
