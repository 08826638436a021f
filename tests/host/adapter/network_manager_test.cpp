// The NetworkManager backend: which device is this interface (against a stand-in, since only
// it can be made to show a device that is not this one), and the repair against the real
// NetworkManager running in a lab's PC namespace on a private bus.
#include "host/MyIPConfig.h"
#include "host/TcpIpRepair.h"
#include "nm_standin.h"
#include "repair_lab.h"

#include <QDBusArgument>
#include <arpa/inet.h>
#include <chrono>
#include <ostream>
#include <thread>

namespace quvo::testing {
namespace {

using hostnet::NmSettings;

// Parses the address and turns it into host byte order, so plain integer comparison follows dotted
// order. Both bounds are inclusive, and a string that does not parse gives false.
bool InLeaseRange(const std::string& address) {
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && ntohl(a.s_addr) >= 0xC0A80064 &&
           ntohl(a.s_addr) <= 0xC0A800C7;
}

class NetworkManagerDevice : public RepairLab {
protected:
    void TearDown() override {
        nm_.Stop();
        RepairLab::TearDown();
    }
    // Reads eth0's link line inside the pc namespace. 11 skips the "link/ether " marker and 17 is
    // the length of a colon-separated MAC. The result is "" when the link has no ether address.
    std::string Eth0HwAddress() {
        const std::string link = Output("pc", {"ip", "-o", "link", "show", "dev", "eth0"});
        const auto mac = link.find("link/ether ");
        return mac == std::string::npos ? std::string() : link.substr(mac + 11, 17);
    }
    NmStandIn nm_;
};

TEST_F(NetworkManagerDevice, ManagesOnlyThisVeryInterface) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw"}));
    ASSERT_TRUE(nm_.Start());
    ASSERT_TRUE(nm_.ManageEth0(Eth0HwAddress()));
    // Keeps the upper-cased address that ManageEth0 stored, so each case can put it back.
    const QVariant realHw = nm_.DeviceProperty("HwAddress");
    hostnet::NetworkManagerClient nm(nm_.client());

    struct Case {
        const char* what;
        const char* property;
        QVariant value;
        const char* interfaceName;
        bool managed;
    };
    const Case cases[] = {
        {"the same interface", nullptr, {}, "eth0", true},
        {"not managed", "Managed", false, "eth0", false},
        {"another hardware address (another namespace)", "HwAddress",
         QStringLiteral("02:00:00:00:00:01"), "eth0", false},
        {"another interface's device", "Interface", QStringLiteral("eth1"), "eth0", false},
        {"loopback, which is no adapter", nullptr, {}, "lo", false},
        {"an interface that is not there", nullptr, {}, "nosuch0", false},
    };
    // Resets all three properties to a matching device before each case, so a case differs in
    // exactly one property, or only in the interface it asks for.
    for (const Case& c : cases) {
        nm_.DeviceProperty("Managed") = true;
        nm_.DeviceProperty("Interface") = QStringLiteral("eth0");
        nm_.DeviceProperty("HwAddress") = realHw;
        if (c.property != nullptr)
            nm_.DeviceProperty(c.property) = c.value;
        EXPECT_EQ(nm.ManagedDevice(c.interfaceName), c.managed ? NmStandIn::kDevice : QString())
            << c.what;
    }
}

TEST_F(NetworkManagerDevice, DhcpServerComesFromTheDevicesLease) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw"}));
    ASSERT_TRUE(nm_.Start());
    ASSERT_TRUE(nm_.ManageEth0(Eth0HwAddress()));
    const QString dhcp = QStringLiteral("/org/freedesktop/NetworkManager/DHCP4Config/2");
    hostnet::NetworkManagerClient nm(nm_.client());
    // ManageEth0 sets Dhcp4Config to "/", so there is no lease yet and the server is "".
    EXPECT_EQ(nm.DhcpServer("eth0"), "");
    nm_.DeviceProperty("Dhcp4Config") = NmPath(dhcp);
    // Each pair is an option value and the expected server. An identifier with trailing text, or
    // an empty one, gives "".
    const char* values[][2] = {{"192.168.0.1", "192.168.0.1"}, {"192.168.0.1; x", ""}, {"", ""}};
    for (const auto& v : values) {
        nm_.fake().properties[dhcp] = {{"Options", QVariantMap{{"dhcp_server_identifier", v[0]},
                                                               {"ip_address", "192.168.0.150"}}}};
        EXPECT_EQ(nm.DhcpServer("eth0"), v[1]) << v[0];
    }
}

// The ipv4 method becomes auto and the gateway goes, while dns-search and other sections are kept.
// Empty settings give an ipv4 section holding only method auto.
TEST(AutomaticIpv4, ClearsTheFixedPartsOnly) {
    NmSettings profile = {
        {"connection", {{"id", "Office"}}},
        {"ipv4",
         {{"method", "manual"}, {"gateway", "10.0.0.1"}, {"dns-search", QStringList{"lab"}}}}};
    const NmSettings automatic = hostnet::AutomaticIpv4(profile);
    EXPECT_EQ(automatic.value("ipv4"),
              (QVariantMap{{"method", "auto"}, {"dns-search", QStringList{"lab"}}}));
    EXPECT_EQ(automatic.value("connection"), profile.value("connection"));
    EXPECT_EQ(hostnet::AutomaticIpv4({}).value("ipv4"), (QVariantMap{{"method", "auto"}}));
}

// A fixed profile that does not fit the router, with settings that must survive the repair.
constexpr const char* kWiredProfile = R"([connection]
id=Wired
type=ethernet
interface-name=eth0

[ipv4]
method=manual
address1=10.0.0.5/24,10.0.0.1
dns=10.0.0.1;
dns-search=lab;

[ipv6]
method=ignore
)";

struct RealCase {
    const char* name;
    const char* pc;     // the lab's scenario: what is on eth0 before NetworkManager starts
    bool profile;       // the fixed profile above is there
    const char* before; // eth0's address once NetworkManager runs, "" for none
    friend std::ostream& operator<<(std::ostream& out, const RealCase& c) { return out << c.name; }
};

class RealNetworkManager : public RepairLab, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RealNetworkManager, RepairEndsWithALeaseAndAnAutomaticProfile) {
    const RealCase& c = GetParam();
    ASSERT_TRUE(BuildLab({"--pc", c.pc, "--dhcp-server"}));
    ASSERT_TRUE(StartService("networkmanager", [&](const std::string& dir) {
        if (c.profile)
            WriteFile(dir + "/etc/system-connections/Wired.nmconnection", kWiredProfile);
    }));
    // NetworkManager has taken over eth0 (its profile applied, or the address set by hand
    // taken as it stands).
    std::string state;
    // Polls nmcli up to 100 times, 50 ms apart. With an empty `before`, c.before[0] is '\0', so it
    // waits for "(disconnected". find("") always matches, so only the state decides that case.
    for (int i = 0; i < 100; ++i) {
        state = ServiceTool({"nmcli", "-g", "GENERAL.STATE,IP4.ADDRESS", "device", "show", "eth0"});
        if (state.find(c.before[0] ? "(connected" : "(disconnected") != std::string::npos &&
            state.find(c.before) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(state.find(c.before), std::string::npos) << state;

    // Builds the repair settings from the service on the lab's private bus; a null result means no
    // backend fits.
    const auto settings = SystemTcpIpSettings("eth0", bus_);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(RepairAdapter(*settings, "eth0"));

    CMyIPConfig config;
    ASSERT_TRUE(config.LookupAdapter());
    EXPECT_EQ(config.name.view(), "eth0");
    // The new address must come from the lab DHCP server's lease range, and the gateway must be
    // the router.
    EXPECT_TRUE(InLeaseRange(config.address.str())) << config.address.view();
    EXPECT_EQ(config.gateway.view(), "192.168.0.1");
    EXPECT_EQ(config.dhcpEnabled, 1);
    const std::string after = PcState();
    // No trace of the fixed 10.0.0.x address may remain on eth0 or in any IPv4 route.
    EXPECT_EQ(after.find("10.0.0."), std::string::npos) << after;

    // The profile in use is automatic and saved; a fixed profile keeps its other settings.
    const std::string profile =
        ServiceTool({"nmcli", "-g", "GENERAL.CONNECTION", "device", "show", "eth0"});
    // `nmcli -g` prints the connection name on the first line; the later queries use it by name.
    const std::string name = profile.substr(0, profile.find('\n'));
    // The four fields must print as "auto" and three empty values: no fixed addresses, gateway or
    // DNS left.
    EXPECT_EQ(ServiceTool({"nmcli", "-g", "ipv4.method,ipv4.addresses,ipv4.gateway,ipv4.dns",
                           "connection", "show", name}),
              "auto\n\n\n\n");
    // An existing fixed profile is changed in place rather than replaced, so its name and
    // unrelated settings stay.
    if (c.profile) {
        EXPECT_EQ(name, "Wired");
        EXPECT_EQ(
            ServiceTool({"nmcli", "-g", "ipv4.dns-search,connection.interface-name,ipv6.method",
                         "connection", "show", name}),
            "lab\neth0\nignore\n");
    }
    // The change must be written to disk: at least one file in the service's profile folder holds
    // method=auto.
    bool saved = false;
    for (const auto& file :
         std::filesystem::directory_iterator(service_ + "/etc/system-connections")) {
        std::ifstream in(file.path());
        std::stringstream text;
        text << in.rdbuf();
        saved = saved || text.str().find("method=auto") != std::string::npos;
    }
    EXPECT_TRUE(saved);
}

// The name generator makes each case's name the test name, which the gtest filters then use.
INSTANTIATE_TEST_SUITE_P(Cases, RealNetworkManager,
                         ::testing::Values(RealCase{"FixedProfile", "none", true, "10.0.0.5/24"},
                                           RealCase{"AddressSetByHand", "foreign-gw", false,
                                                    "10.0.0.5/24"},
                                           RealCase{"NoProfile", "none", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quvo::testing
