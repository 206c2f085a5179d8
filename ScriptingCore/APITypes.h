#pragma once
// The framework's shared value and object typedefs. Most headers need only
// these names, not the full classes: include this one where a forward
// declaration will do.
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace FB {

class variant;
class script_error;
class JSAPI;
class JSObject;

// A script argument list and a script object's members, by name.
typedef std::vector<variant> VariantList;
typedef std::map<std::string, variant> VariantMap;

typedef boost::shared_ptr<JSAPI> JSAPIPtr;
typedef boost::weak_ptr<JSAPI> JSAPIWeakPtr;
typedef boost::shared_ptr<JSObject> JSObjectPtr;
typedef boost::shared_ptr<script_error> ScriptErrorPtr;

}  // namespace FB
