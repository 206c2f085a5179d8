#pragma once
// FB::ZoneGuard: enters a security zone of a scriptable object for one scope
// and leaves it when the scope ends, exceptions included. Given a shared
// pointer it also keeps the object alive until then. A null object is left
// alone.
#include <boost/noncopyable.hpp>

#include "ScriptingCore/APITypes.h"

namespace FB {

class ZoneGuard : private boost::noncopyable {
public:
    ZoneGuard(JSAPI* object, const int& zone);
    ZoneGuard(const JSAPIPtr& object, const int& zone);
    ~ZoneGuard();

private:
    JSAPI* object;
    JSAPIPtr keepAlive;
};

}  // namespace FB
