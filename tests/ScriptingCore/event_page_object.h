/*
 * Test page objects for event delivery: EventPageObject does not run the async and batched calls
 * it receives but notes them in an EventJournal that several objects share. make registers each
 * object's address with the journal, and that is how describe turns a pointer in the arguments
 * back into a label; an object built without make describes as "?". take hands over the entries
 * and clears them, so each check sees only the calls made since the last take. One mutex guards
 * both the entries and the label table.
 */
#pragma once
// Page objects that receive events: each notes the calls it gets in a shared
// journal, as "<label> async <name>(<args>)" or "<label> batch <name>(<args>)
// [<functions>] [<objects>]", and can be made unusable, able to batch, or
// failing (its calls raise as a page object whose host is gone does).
// Scriptable objects and page objects in arguments appear by their label;
// an event object as "event(<type> from <target>)".
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "ScriptingCore/fake_page_object.h"

namespace testsupport {

// Holds the address-to-label table and the noted entries under one std::mutex. describe takes no
// lock itself; it locks only inside labelOf, one lookup at a time, so the mutex must not already
// be held when describe is called.
class EventJournal {
public:
    void name(const void* object, const std::string& label) {
        std::lock_guard<std::mutex> lock(mutex);
        // Addresses are appended and never removed or replaced; labelOf returns the first match,
        // so an address registered twice keeps its older label.
        labels.emplace_back(object, label);
    }
    void note(const std::string& entry) {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(entry);
    }
    // The swap returns everything noted so far and leaves the journal empty for the next round.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> taken;
        taken.swap(entries);
        return taken;
    }

    // Object pointers are checked first so they print as labels. A map with both "type" and
    // "target" prints as an event: {type:"click", target:<el>} gives "event(click from el)". Other
    // maps print as {key:value,...} in the map's key order, null prints as "null", and any other
    // value is converted to a string.
    std::string describe(const FB::variant& value) {
        if (const FB::JSAPIPtr* object = FB::variant_detail::heldAs<FB::JSAPIPtr>(value)) {
            return labelOf(object->get());
        }
        if (const FB::JSObjectPtr* object = FB::variant_detail::heldAs<FB::JSObjectPtr>(value)) {
            return labelOf(object->get());
        }
        if (const FB::VariantList* list = FB::variant_detail::heldAs<FB::VariantList>(value)) {
            return "[" + describe(*list) + "]";
        }
        if (const FB::VariantMap* map = FB::variant_detail::heldAs<FB::VariantMap>(value)) {
            if (map->count("type") && map->count("target")) {
                return "event(" + describe(map->at("type")) + " from " + describe(map->at("target")) + ")";
            }
            std::string text;
            for (const auto& entry : *map) text += (text.empty() ? "" : ",") + entry.first + ":" + describe(entry.second);
            return "{" + text + "}";
        }
        if (value.holdsNull()) return "null";
        return value.convertTo<std::string>();
    }
    std::string describe(const FB::VariantList& list) {
        std::string text;
        for (const FB::variant& element : list) text += (text.empty() ? "" : ",") + describe(element);
        return text;
    }
    // Used for the function and object lists of a batch call. They are joined by spaces inside
    // brackets, so two functions labelled f and g give "[f g]", unlike arguments, which are joined
    // by commas.
    template <typename Page>
    std::string describe(const std::vector<Page>& pages) {
        std::string text;
        for (const Page& page : pages) text += (text.empty() ? "" : " ") + labelOf(page.get());
        return "[" + text + "]";
    }

private:
    // A linear scan comparing addresses. A pointer that was never registered, or an empty one,
    // gives "?".
    std::string labelOf(const void* object) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : labels) {
            if (entry.first == object) return entry.second;
        }
        return "?";
    }

    std::mutex mutex;
    std::vector<std::pair<const void*, std::string>> labels;
    std::vector<std::string> entries;
};

class EventPageObject : public FakePageObject {
public:
    // identity starts as the object's own address. Because it is a public field, a test can set it
    // so two objects report the same identityKey; contextKey returns whatever was passed here.
    EventPageObject(EventJournal* journal, std::string label, void* context)
        : journal(journal), label(std::move(label)), context(context), identity(this) {}

    static boost::shared_ptr<EventPageObject> make(EventJournal& journal, const std::string& label,
                                                   void* context = nullptr) {
        auto page = boost::make_shared<EventPageObject>(&journal, label, context);
        journal.name(page.get(), label);
        return page;
    }

    EventJournal* const journal;
    const std::string label;
    void* context;
    void* identity;
    bool usable = true;
    bool batches = false;
    bool failing = false;

    void* identityKey() override { return identity; }
    void* contextKey() override { return context; }
    bool isUsable() override { return usable; }
    bool canCallBatch() override { return batches; }

    void callMethodAsync(const std::string& name, const FB::VariantList& args) override {
        // The throw comes before the note, so a failing object leaves no journal entry for the
        // call.
        if (failing) throw std::runtime_error("Cannot invoke asynchronously");
        journal->note(label + " async " + name + "(" + journal->describe(args) + ")");
    }
    void callBatch(const std::string& name, const FB::VariantList& args, const std::vector<FB::JSObjectPtr>& functions,
                   const std::vector<FB::JSObjectPtr>& objects) override {
        if (failing) throw std::runtime_error("Cannot invoke asynchronously");
        // With label "p", method "fire", argument 1, one function f and one object o, the entry
        // reads "p batch fire(1) [f] [o]".
        journal->note(label + " batch " + name + "(" + journal->describe(args) + ") " + journal->describe(functions) +
                      " " + journal->describe(objects));
    }
};

typedef boost::shared_ptr<EventPageObject> EventPagePtr;

}  // namespace testsupport
