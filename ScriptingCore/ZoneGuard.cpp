/*
 * Constructors enter the zone only for a non-null object, and the destructor leaves it under the
 * same check, so entries and exits stay paired.
 */
#include "ScriptingCore/ZoneGuard.h"

#include "ScriptingCore/JSAPI.h"

namespace FB {

ZoneGuard::ZoneGuard(JSAPI* object, const int& zone) : object(object) {
    if (object) object->enterZone(zone);
}

// keepAlive shares ownership, so the raw pointer stays valid until the destructor's leaveZone
// call.
ZoneGuard::ZoneGuard(const JSAPIPtr& object, const int& zone) : object(object.get()), keepAlive(object) {
    if (this->object) this->object->enterZone(zone);
}

ZoneGuard::~ZoneGuard() {
    if (object) object->leaveZone();
}

}  // namespace FB
