#pragma once
// Typed access to well-known page objects without knowing the browser. A
// wrapper holds one page object and turns each operation into reads, writes
// and calls of that object's script members. Results that are page objects
// again are wrapped once more through the browser host the page object
// belongs to (boost::bad_weak_ptr when that host is gone); a missing result
// (undefined or null) gives an empty pointer, not an error.
//
// Meant for the browser's main thread, or page objects that take themselves
// there. Script errors of the page object pass through; values of the wrong
// kind raise FB::bad_variant_cast.
//
// Always owned by a boost::shared_ptr (the host's wrap operations make them).
#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "ScriptingCore/APITypes.h"

namespace FB {
namespace DOM {

class Node : public boost::enable_shared_from_this<Node> {
public:
    // Raises std::invalid_argument for an empty page object: a wrapper over
    // nothing could only fail later, on its first use.
    explicit Node(const JSObjectPtr& object);
    virtual ~Node();

    virtual JSObjectPtr scriptObject();
    virtual boost::shared_ptr<Node> nodeProperty(const std::wstring& name);
    virtual boost::shared_ptr<Node> nodeProperty(const std::string& name);
    virtual boost::shared_ptr<Node> nodeAt(int index);
    virtual void assignProperty(const std::wstring& name, const variant& value);
    virtual void assignProperty(const std::string& name, const variant& value);
    virtual void assignIndex(int index, const variant& value);
    // The page's "appendChild"; an empty child is passed as null.
    virtual boost::shared_ptr<Node> addChild(const boost::shared_ptr<Node>& child);

protected:
    const JSObjectPtr object;
};

typedef boost::shared_ptr<Node> NodePtr;

}  // namespace DOM
}  // namespace FB
