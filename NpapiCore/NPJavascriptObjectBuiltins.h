#pragma once
// The function objects behind the three members every scriptable NPObject
// answers itself. Each holds its NPObject weakly (through the object's self
// reference): called after the browser deallocated that object it fails
// (std::bad_cast, so the page gets false and no exception) instead of
// reaching freed memory.
#include "NpapiCore/NPJavascriptObject.h"
#include "ScriptingCore/JSFunction.h"

namespace FB {
namespace Npapi {

typedef boost::weak_ptr<NPJavascriptObject::SelfReference> NPJavascriptObjectLink;

// addEventListener(type, handler[, useCapture]): the handler listens to
// "on" + type on the scriptable object. "Invalid Arguments" for other
// argument counts or a scriptable object, host or NPObject that cannot be
// used.
class NPJavascriptObject::NPO_addEventListener : public JSFunction {
public:
    explicit NPO_addEventListener(const NPJavascriptObjectLink& owner);
    variant runBoundMethod(const VariantList& args) override;

protected:
    NPO_addEventListener(const NPJavascriptObjectLink& owner, const std::string& name);
    // The scriptable object and the handler of a call; raises as above.
    JSAPIPtr eventTarget(const VariantList& args, std::string& eventName, JSObjectPtr& handler) const;

private:
    NPJavascriptObjectLink ownerLink;
};

class NPJavascriptObject::NPO_removeEventListener : public NPO_addEventListener {
public:
    explicit NPO_removeEventListener(const NPJavascriptObjectLink& owner);
    variant runBoundMethod(const VariantList& args) override;
};

// getLastException(): the message of the last script error any scriptable
// NPObject caught (undefined before the first).
class NPJavascriptObject::NPO_getLastException : public JSFunction {
public:
    NPO_getLastException();
    variant runBoundMethod(const VariantList& args) override;
};

}  // namespace Npapi
}  // namespace FB
