#pragma once
// Which pages may use the plug-in: those served over http or https from one
// of the product's three sites or a sub-domain of one. Callable from any
// thread; takes no lock and reads only the two name lists, which are fixed
// once the library is loaded.
#include <string>
#include <vector>

namespace qmkhelpers {

// The three allowed site names, and the same names each followed by ".".
extern const std::vector<std::string> allowedDomainSuffixes;
extern const std::vector<std::string> dottedDomainSuffixes;

// Whether a page address belongs to an allowed site. Only the host counts:
// the scheme must be http or https, the host is what lies between "//" and
// the first "/", "?", "#" or "\", less any user information before "@" and
// any ":port"; it passes when it equals an allowed name or ends with "."
// and one, compared without regard to letter case. A name anywhere else in
// the address (path, query, fragment, user information) does not count, and
// a host ending in "." or holding anything but letters, digits, "-" and "."
// is refused.
bool isAllowedSite(const std::string& address);

// The script error text a page of any other site gets, both when the window
// is attached and when it asks for an update.
extern const char* const refusedSiteMessage;

}  // namespace qmkhelpers
