#pragma once
// The proxy a URL should go through, as the browser reports it.
// Main thread (it asks the browser host).
#include <boost/shared_ptr.hpp>
#include <string>

namespace FB {
class BrowserHost;
}

namespace qmkhelpers {

// Asks `host` for the URL's proxy settings: "hostname" sets `proxy`, "port"
// appends ":" and the port, and each "type" t not yet listed in `proxyTypes`
// as "t:" appends "[t:1]/" to it. True when `proxy` is then not empty. An
// empty host answers false.
bool detectProxySettings(const boost::shared_ptr<FB::BrowserHost>& host, const std::string& url,
                         std::string& proxy, std::string& proxyTypes);

}  // namespace qmkhelpers
