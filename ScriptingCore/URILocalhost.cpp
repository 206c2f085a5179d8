// The process-wide table of host names that stand for this machine. Kept
// apart from the parser because it alone needs the resolver.
#include "ScriptingCore/URI.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace FB {

namespace {
const char kLoopbackAddress[] = "127.0.0.1";
}

void URI::registerLocalhost(const std::string& name, const std::string& address) {
    localhostNames[name] = address.empty() ? std::string(kLoopbackAddress) : address;
}

void URI::clearLocalhostNames() {
    localhostNames.clear();
}

bool URI::isLocalhost() const {
    if (localhostNames.find(host) == localhostNames.end()) return false;
    if (host == kLoopbackAddress) return true;

    boost::asio::io_context context;
    boost::asio::ip::tcp::resolver resolver(context);
    // Throws boost::system::system_error when the name cannot be resolved.
    const auto results = resolver.resolve(boost::asio::ip::tcp::v4(), host, "80",
                                          boost::asio::ip::tcp::resolver::numeric_service);
    if (results.empty()) return false;
    return results.begin()->endpoint().address().to_string() == kLoopbackAddress;
}

}  // namespace FB
