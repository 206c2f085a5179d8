#pragma once
// The page's document: its window, its body and element creation.
#include <string>

#include "ScriptingCore/DOM/Element.h"

namespace FB {
namespace DOM {

class Window;

class Document : public virtual Element {
public:
    explicit Document(const JSObjectPtr& object);
    ~Document() override;

    virtual boost::shared_ptr<Window> windowObject();
    virtual boost::shared_ptr<Element> bodyElement();
    virtual boost::shared_ptr<Element> makeElement(const std::string& tag);
};

typedef boost::shared_ptr<Document> DocumentPtr;

}  // namespace DOM
}  // namespace FB
