// Reading the router's WAN status page: the gateway and the first DNS server, and whether
// they are usable settings.
#include "router/RouterRequests.h"

#include <gtest/gtest.h>

namespace quvo {
namespace {

TEST(WanStatus, GatewayAndFirstDnsServerFromThePage) {
    struct Case {
        const char* what;
        const char* page;
        bool usable;
        const char* gateway;
        const char* dns;
    };
    const Case cases[] = {
        {"one server", "Gateway=100.64.0.1<BR>Domain Name Server=100.64.1.53<BR>", true,
         "100.64.0.1", "100.64.1.53"},
        {"two servers: the first is kept, the list is not checked further",
         "gateway=1.2.3.4<br>domain name server=100.64.100.100, 100.64.100.101<BR>", true,
         "1.2.3.4", "100.64.100.100"},
        {"gateway 0.0.0.0", "Gateway=0.0.0.0<BR>Domain Name Server=1.1.1.1<BR>", false,
         "0.0.0.0", "1.1.1.1"},
        {"DNS neither an address nor a list", "Gateway=1.2.3.4<BR>Domain Name Server=n/a<BR>",
         false, "1.2.3.4", "n/a"},
        {"empty DNS text is no address", "Gateway=1.2.3.4<BR>Domain Name Server=<BR>", false,
         "1.2.3.4", ""},
        {"no markers at all", "<html>nothing</html>", false, "", ""},
        {"a gateway longer than its field is no value, never cut into another address",
         "Gateway=100.164.100.10000<BR>Domain Name Server=1.1.1.1<BR>", true, "", "1.1.1.1"},
        {"a first DNS server longer than its field is no value",
         "Gateway=1.2.3.4<BR>Domain Name Server=100.100.100.10000, 1.1.1.1<BR>", true,
         "1.2.3.4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both fields start as "old", so each case shows they are overwritten, and emptied when no
        // value is read.
        FixedText<17> gateway("old");
        FixedText<17> dns("old");
        EXPECT_EQ(WanStatusOf(c.page, gateway, dns), c.usable);
        EXPECT_EQ(gateway.view(), c.gateway);
        EXPECT_EQ(dns.view(), c.dns);
    }
}

} // namespace
} // namespace quvo
