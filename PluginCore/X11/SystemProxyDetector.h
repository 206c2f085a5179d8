#pragma once
// The system proxy lookup the browser host falls back to when the browser
// itself names no proxy. On X11 there is no system setting to read, so it
// never finds one.
#include <boost/noncopyable.hpp>
#include <map>
#include <string>

namespace FB {

class SystemProxyDetector : boost::noncopyable {
public:
    virtual ~SystemProxyDetector() = default;

    // Fills settings and answers true when a proxy applies to url.
    virtual bool lookUpProxy(std::map<std::string, std::string>& settings,
                             const std::string& url) = 0;

    // The process-wide detector; the same object on every call, from any
    // thread, until the library is unloaded.
    static SystemProxyDetector* sharedInstance();
};

class SystemProxyDetectorX11 : public SystemProxyDetector {
public:
    // Always false; settings are left alone.
    bool lookUpProxy(std::map<std::string, std::string>& settings, const std::string& url) override;
};

}  // namespace FB
