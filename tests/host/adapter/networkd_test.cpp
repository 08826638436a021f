// The systemd-networkd backend: the .network file it writes, and the repair against the
// real networkd running in a lab's PC namespace on a private bus.
#include "host/MyIPConfig.h"
#include "host/TcpIpRepair.h"
#include "host/linux/Networkd.h"
#include "repair_lab.h"

#include <chrono>
#include <thread>

namespace quvo::testing {
namespace {

// Every result starts with the note line, and an earlier note is not doubled. [Match] becomes
// Name=eth0. Fixed IPv4 addresses, gateways and DNS are removed, while IPv6 parts of a mixed DNS
// line are kept. DHCP=ipv6 widens to yes. An empty original gives only a [Network] section with
// DHCP=ipv4.
TEST(DhcpNetworkFile, KeepsEverythingButTheFixedIpv4Settings) {
    struct Case {
        const char* what;
        const char* original;
        const char* expected; // after the note line
    };
    const Case cases[] = {
        {"fixed IPv4 address, gateway, DNS; other settings and IPv6 kept",
         "[Match]\nName=en*\n\n[Network]\nAddress=10.0.0.5/24\nGateway=10.0.0.1\n"
         "DNS=10.0.0.1 fd00::53\nDomains=lab\nAddress=fd00::5/64\n\n[Link]\nMTUBytes=1400\n",
         "[Match]\nName=eth0\n\n[Network]\nDHCP=ipv4\nDNS=fd00::53\nDomains=lab\n"
         "Address=fd00::5/64\n\n[Link]\nMTUBytes=1400\n"},
        {"IPv4 [Address] sections and the IPv4 default route go; the rest stays",
         "[Match]\nMACAddress=02:00:00:00:00:01\n[Network]\nDHCP=ipv6\n[Address]\n"
         "Address=10.0.0.5/24\n[Address]\nAddress=fd00::5/64\n[Route]\nGateway=10.0.0.1\n"
         "[Route]\nDestination=10.9.0.0/16\nGateway=10.0.0.1\n[Route]\nGateway=fd00::1\n",
         "[Match]\nName=eth0\n\n[Network]\nDHCP=yes\n[Address]\nAddress=fd00::5/64\n[Route]\n"
         "Destination=10.9.0.0/16\nGateway=10.0.0.1\n[Route]\nGateway=fd00::1\n"},
        {"no file at all", "", "\n[Network]\nDHCP=ipv4\n"},
        {"an earlier repair's file",
         "# Written by Quvo Setup: eth0 takes its IPv4 address by DHCP. Remove this file to go "
         "back.\n[Match]\nName=eth0\n\n[Network]\nDHCP=ipv4\n",
         "[Match]\nName=eth0\n\n[Network]\nDHCP=ipv4\n"},
    };
    const std::string note =
        "# Written by Quvo Setup: eth0 takes its IPv4 address by DHCP. Remove this file to go "
        "back.\n";
    for (const Case& c : cases)
        EXPECT_EQ(hostnet::DhcpNetworkFile(c.original, "eth0"), note + c.expected) << c.what;
    // networkd applies the first matching .network file in lexical order, so the repair file must
    // sort before files like this one.
    EXPECT_LT(hostnet::RepairNetworkFileName("eth0"), "10-netplan-eth0.network");
}

class RealNetworkd : public RepairLab {};

constexpr const char* kWired = "[Match]\nName=eth0\n\n[Network]\nAddress=10.0.0.5/24\n"
                               "Gateway=10.0.0.1\nDNS=10.0.0.1\nDomains=lab\n";

TEST_F(RealNetworkd, RepairEndsWithALeaseThroughNetworkdsOwnFile) {
    ASSERT_TRUE(BuildLab({"--pc", "none", "--dhcp-server"}));
    // Mode 0644 lets networkd read the file after it drops to its own user.
    ASSERT_TRUE(StartService("networkd", [](const std::string& dir) {
        WriteFile(dir + "/etc/network/50-wired.network", kWired, 0644);
    }));
    std::string state;
    // Waits up to 100 × 50 ms for networkd to apply the fixed address before repairing.
    for (int i = 0; i < 100 && state.find("10.0.0.5/24") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state = PcState();
    }
    ASSERT_NE(state.find("10.0.0.5/24"), std::string::npos) << state;

    const auto settings = SystemTcpIpSettings("eth0", bus_);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(RepairAdapter(*settings, "eth0"));
    CMyIPConfig config;
    ASSERT_TRUE(config.LookupAdapter());
    EXPECT_EQ(config.address.view().substr(0, 10), "192.168.0.");
    EXPECT_EQ(config.gateway.view(), "192.168.0.1");
    EXPECT_EQ(config.dhcpEnabled, 1);
    const std::string after = PcState();
    EXPECT_EQ(after.find("10.0.0."), std::string::npos) << after;

    // The change lasts: networkd's own file says so, and networkd uses it.
    std::ifstream in(service_ + "/etc/network/" + hostnet::RepairNetworkFileName("eth0"));
    std::stringstream text;
    text << in.rdbuf();
    // Domains=lab follows DHCP=ipv4 directly, showing that the Address, Gateway and DNS lines
    // between them were removed and the rest kept.
    EXPECT_NE(text.str().find("DHCP=ipv4\nDomains=lab\n"), std::string::npos) << text.str();
    // eth0 is the namespace's second link (after lo): networkd's object for index 2.
    const std::string described = ServiceTool(
        {"busctl", "--system", "call", "org.freedesktop.network1",
         "/org/freedesktop/network1/link/_32", "org.freedesktop.network1.Link", "Describe"});
    // Describe reports the .network file networkd applied to the link; finding the repair's file
    // there shows it won over 50-wired.network.
    EXPECT_NE(described.find("/etc/systemd/network/00-quvo-setup-eth0.network"), std::string::npos)
        << described;
}

} // namespace
} // namespace quvo::testing
