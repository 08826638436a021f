// The detection's two pure rules: when a fixed address reaches the router, and the router's
// address as the base of every request.
#include "steps/InstallSteps.h"

#include <gtest/gtest.h>

namespace quvo {
namespace {

// Each case differs from the first in one detail, and only the first, with the PC on the router's
// 192.168.0 network and the router as gateway, fits.
TEST(Detection, FixedAddressFitsOnlyOnTheRoutersNetworkWithTheRouterAsGateway) {
    const Ipv4Bytes router{192, 168, 0, 1};
    struct Case {
        const char* what;
        Ipv4Bytes pc;
        Ipv4Bytes gateway;
        bool fits;
    };
    const Case cases[] = {
        {"same network, router is the gateway", {192, 168, 0, 100}, {192, 168, 0, 1}, true},
        {"gateway is another host", {192, 168, 0, 100}, {192, 168, 0, 254}, false},
        {"other network, router is the gateway", {10, 0, 0, 5}, {192, 168, 0, 1}, false},
        {"third octet differs (a /16 mask is not consulted)", {192, 168, 1, 100},
         {192, 168, 0, 1}, false},
        {"no gateway", {192, 168, 0, 100}, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since all cases share one expectation line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AddressingFitsRouter(c.pc, c.gateway, router), c.fits);
    }
}

// Covers the octet extremes 0 and 255 as well as ordinary addresses.
TEST(Detection, RouterUrlIsPlainDecimalWithoutPort) {
    EXPECT_EQ(RouterUrlOf({192, 168, 0, 1}), "http://192.168.0.1");
    EXPECT_EQ(RouterUrlOf({10, 1, 2, 3}), "http://10.1.2.3");
    EXPECT_EQ(RouterUrlOf({255, 255, 255, 255}), "http://255.255.255.255");
    EXPECT_EQ(RouterUrlOf({0, 8, 0, 9}), "http://0.8.0.9") << "no octal or padding";
}

} // namespace
} // namespace quvo
