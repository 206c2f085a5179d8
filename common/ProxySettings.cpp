/*
 * Asks the browser host for the proxy it would use for a URL and folds the answer into host:port
 * and a list of types.
 */
#include "common/ProxySettings.h"

#include "ScriptingCore/BrowserHost.h"
#include "talk/base/logging.h"

#include <map>

namespace qmkhelpers {

bool detectProxySettings(const boost::shared_ptr<FB::BrowserHost>& host, const std::string& url,
                         std::string& proxy, std::string& proxyTypes) {
    LOG(LS_INFO) << "detectProxySettings" << " " << url;
    std::map<std::string, std::string> settings;
    if (host && host->proxySettingsForUrl(settings, url)) {
        LOG(LS_INFO) << "Proxy settings from the browser";
        // Keys come in sorted order, so "hostname" is set before "port" appends to it.
        for (const auto& entry : settings) {
            if (entry.first == "hostname") {
                proxy = entry.second;
            } else if (entry.first == "port") {
                proxy += ":" + entry.second;
            } else if (entry.first == "type") {
                if (proxyTypes.find(entry.second + ":") == std::string::npos)
                    proxyTypes += "[" + entry.second + ":" + "1]/";
            }
        }
    }
    // Neither output is cleared first, so a proxy passed in counts as detected even when the host
    // gives nothing.
    if (!proxy.empty()) {
        LOG(LS_INFO) << "Proxy url (FB) " << proxy;
        return true;
    }
    LOG(LS_ERROR) << "Proxy could not be detected";
    return false;
}

}  // namespace qmkhelpers
