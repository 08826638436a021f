// The readings the wizard takes from the router's pages: the detected WAN type and the WAN
// status values. Plain text work, kept apart from the requests that fetch the pages.
#include "base/FindNoCase.h"
#include "router/RouterRequests.h"

#include <arpa/inet.h>

namespace quvo {

bool WanStatusOf(const char* reply, FixedText<17>& wanGateway, FixedText<17>& dnsServer) {
    // Read with room to spare, so that a value too long for its field is seen as such.
    FixedText<256> gateway;
    FixedText<256> dns;
    ExtractBrValue("Gateway=", reply, gateway);
    ExtractBrValue("Domain Name Server=", reply, dns);
    const auto fitting = [](std::string_view value) {
        return value.size() <= FixedText<17>::capacity ? value : std::string_view();
    };
    wanGateway = fitting(gateway.view());
    const bool gatewaySet = wanGateway.view().find("0.0.0.0") == std::string_view::npos;
    const std::size_t comma = dns.view().find(", ");
    if (comma != std::string_view::npos) {
        dnsServer = fitting(dns.view().substr(0, comma));
        return gatewaySet;
    }
    dnsServer = fitting(dns.view());
    // An empty text is no address (some inet_addr read it as 0.0.0.0).
    return !dnsServer.empty() && inet_addr(dnsServer.c_str()) != INADDR_NONE && gatewaySet;
}

DetectedWanType DetectedWanTypeOf(const char* reply) {
    if (FindNoCase(reply, "-1,000"))
        return DetectedWanType::NotDetected;
    if (FindNoCase(reply, "2,000"))
        return DetectedWanType::Pppoe;
    if (FindNoCase(reply, "1,000"))
        return DetectedWanType::Dynamic;
    return DetectedWanType::NoReading;
}

} // namespace quvo
