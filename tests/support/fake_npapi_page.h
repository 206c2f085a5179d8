#pragma once
// The fake browser's page objects: what each holds, and the class whose
// entries serve them (so that NPN calls reach page and plug-in objects alike
// through the object's class).
#include "support/fake_npapi_browser.h"

#include <set>

namespace fakenp {

namespace PageKind {
enum : int { plain, window, array, function };
}

struct FakeNpapiBrowser::PageData {
    std::string label;
    int kind = PageKind::plain;
    // Properties in the order they were first set.
    std::vector<std::pair<std::string, Value>> properties;
    std::vector<Value> elements;  // arrays
    Behaviour behaviour;          // functions
    bool isCallHelper = false;
    std::vector<std::vector<Value>> calls;
    std::set<std::string> refused;

    Value* find(const std::string& name);
};

struct PageClassEntries {
    static void fill(unsigned char* classBytes);
};

}  // namespace fakenp
