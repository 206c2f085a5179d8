#pragma once
// The page model of the test host: page objects that the plug-in reaches as
// NPObjects of the host's own NPClass. A PageObject is owned by its NPObject
// and lives as long as someone holds a reference to that (a Value, the
// plug-in). Main thread only.
//
// - PageObject: a script object with named properties (Values).
// - ArrayObject: "length", integer indexes and "push".
// - PageFunction: a function that records each call (its arguments) and
//   answers a chosen value; optionally runs a callback.
// - WindowObject: the page window: "location" (with "href"), "document",
//   the constructors "Object" and "Array", and the page functions.
// - Page: one page: its window, document, plug-in element and script
//   evaluation, which understands the plug-in framework's call helper
//   definition ("window.__FB_CALL_<id> = function(delay, f, args, fname) ...")
//   and defines a helper that runs f after `delay` ms on the host's loop.
#include "PluginAuto/X11/host/page_value.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nphost {

class PageObject {
public:
    PageObject() = default;
    virtual ~PageObject() = default;
    PageObject(const PageObject&) = delete;
    PageObject& operator=(const PageObject&) = delete;

    rawnp::NPObject* npObject() const { return np_; }
    Value self() const { return Value::object(np_); }

    virtual bool hasMethod(const std::string& name);
    // Default: calls the function object stored under `name`.
    virtual bool invoke(const std::string& name, const Values& args, Value& result);
    virtual bool invokeDefault(const Values& args, Value& result);
    virtual bool hasProperty(const std::string& name);
    virtual bool getProperty(const std::string& name, Value& result);
    virtual bool setProperty(const std::string& name, const Value& value);
    virtual bool removeProperty(const std::string& name);
    virtual std::vector<std::string> names() const;

    // Convenience for tests: the stored value (Void when absent).
    Value property(const std::string& name) const;

    static rawnp::NPClass* npClass();
    // The PageObject behind an NPObject of the host's class, else null.
    static PageObject* from(rawnp::NPObject* obj);

    // Makes a T owned by a new NPObject; the Value holds the creation reference.
    template <typename T, typename... A>
    static std::pair<T*, Value> make(A&&... args) {
        T* impl = new T(std::forward<A>(args)...);
        return {impl, adopt(impl)};
    }

protected:
    std::map<std::string, Value> properties;

private:
    static Value adopt(PageObject* impl);
    rawnp::NPObject* np_ = nullptr;
};

class ArrayObject : public PageObject {
public:
    bool hasMethod(const std::string& name) override;
    bool invoke(const std::string& name, const Values& args, Value& result) override;
    bool hasProperty(const std::string& name) override;
    bool getProperty(const std::string& name, Value& result) override;
    bool setProperty(const std::string& name, const Value& value) override;
    std::vector<std::string> names() const override;

    Values elements;
};

class PageFunction : public PageObject {
public:
    explicit PageFunction(std::string name) : name_(std::move(name)) {}
    bool invokeDefault(const Values& args, Value& result) override;

    const std::string& name() const { return name_; }
    const std::vector<Values>& calls() const { return calls_; }
    Value answer;                                 // what each call returns
    std::function<void(const Values&)> onCall;    // runs after a call is recorded

private:
    std::string name_;
    std::vector<Values> calls_;
};

// Runs `work` after `delayMs` on the host's main loop; answers a timer id.
using Scheduler = std::function<int(int delayMs, std::function<void()> work)>;

class WindowObject : public PageObject {
public:
    explicit WindowObject(Scheduler scheduler) : scheduler_(std::move(scheduler)) {}
    bool hasMethod(const std::string& name) override;
    bool invoke(const std::string& name, const Values& args, Value& result) override;

    // Defines the call helper "name" on this window.
    void defineCallHelper(const std::string& name);
    const Scheduler& scheduler() const { return scheduler_; }

private:
    Scheduler scheduler_;
};

class Page {
public:
    Page(const std::string& href, Scheduler scheduler);
    ~Page();

    Value window() const { return window_; }
    Value element() const { return element_; }
    WindowObject& windowObject() { return *windowImpl_; }

    // A function of the page's window, recorded.
    PageFunction& addFunction(const std::string& name);
    PageFunction* function(const std::string& name);

    // NPN_Evaluate on the window: the call helper definition is understood
    // (true, result Void); any other script is recorded and fails.
    bool evaluate(const std::string& script, Value& result);
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }

private:
    Value window_, element_;
    WindowObject* windowImpl_;
    std::map<std::string, PageFunction*> functions_;
    std::vector<std::string> scripts_;
};

// The page side of a call into any NPObject (the host's or the plug-in's),
// as the NPN functions and the test's script steps make it.
bool callObject(rawnp::NPObject* obj, const std::string& method, const Values& args, Value& result);
bool callObjectDefault(rawnp::NPObject* obj, const Values& args, Value& result);

}  // namespace nphost
