#pragma once
// The page's window: its document, alerts, new page arrays and objects, and
// the page address.
#include <string>

#include "ScriptingCore/DOM/Node.h"

namespace FB {
namespace DOM {

class Document;

class Window : public virtual Node {
public:
    explicit Window(const JSObjectPtr& object);
    ~Window() override;

    virtual boost::shared_ptr<Document> documentObject();
    virtual void showAlert(const std::string& message);
    virtual void showAlert(const std::wstring& message);
    // A new, empty page array or object (the page's "Array" and "Object").
    virtual JSObjectPtr newArray();
    virtual JSObjectPtr newObject();
    // The "href" of the window's "location"; FB::script_error "location" when
    // that reads as null or undefined.
    virtual std::string locationHref();
};

typedef boost::shared_ptr<Window> WindowPtr;

}  // namespace DOM
}  // namespace FB
