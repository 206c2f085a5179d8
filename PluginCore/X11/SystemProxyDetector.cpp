#include "PluginCore/X11/SystemProxyDetector.h"

namespace FB {

SystemProxyDetector* SystemProxyDetector::sharedInstance() {
    // A static object rather than a heap pointer: it is destroyed when the
    // library is unloaded instead of leaking.
    static SystemProxyDetectorX11 instance;
    return &instance;
}

bool SystemProxyDetectorX11::lookUpProxy(std::map<std::string, std::string>&, const std::string&) {
    return false;
}

}  // namespace FB
