#pragma once
// A page element: its markup, size, children, parent, attributes and the
// element searches. Children and the parent are plain Element wrappers made
// here; the searches' results are wrapped by the browser host.
#include <string>
#include <vector>

#include "ScriptingCore/DOM/Node.h"

namespace FB {
namespace DOM {

class Element : public virtual Node {
public:
    explicit Element(const JSObjectPtr& object);
    ~Element() override;

    virtual std::string readInnerHtml();
    virtual void writeInnerHtml(const std::string& html);
    virtual int readWidth();
    virtual void writeWidth(int width);
    virtual int readScrollWidth();
    virtual int readHeight();
    virtual void writeHeight(int height);
    virtual int readScrollHeight();
    // 0 when the element has no "childNodes".
    virtual int childCount();
    // Empty when the element has no "childNodes" or no such child.
    virtual boost::shared_ptr<Element> childAt(int index);
    virtual boost::shared_ptr<Element> parentElement();
    virtual boost::shared_ptr<Element> elementProperty(const std::string& name);
    virtual boost::shared_ptr<Element> elementAt(int index);
    virtual std::string readAttribute(const std::string& name);
    virtual boost::shared_ptr<Element> findById(const std::string& id);
    // In the page's order; an empty entry of the page's list stays empty.
    virtual std::vector<boost::shared_ptr<Element>> findByTagName(const std::string& tag);
    virtual std::vector<boost::shared_ptr<Element>> findByTagName(const std::wstring& tag);
};

typedef boost::shared_ptr<Element> ElementPtr;

}  // namespace DOM
}  // namespace FB
