// The direct TCP/IP repair of a lab PC whose fixed address does not fit, against the router's
// DHCP server.
#include "adapter_lab.h"
#include "host/MyIPConfig.h"
#include "host/TcpIpRepair.h"
#include "state/WizardState.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

namespace quvo::testing {
namespace {

// A lab for the repair, which starts with no lease files from an earlier test (the test
// entry gives every client the lab's scripts and a state folder of the run).
class RepairLab : public AdapterLab {
protected:
    void SetUp() override {
        AdapterLab::SetUp();
        if (IsSkipped())
            return;
        const char* state = std::getenv("QUVO_DHCP_STATE_DIR");
        ASSERT_NE(state, nullptr);
        std::filesystem::remove_all(state);
        saved_ = wizardState();
    }
    void TearDown() override {
        AdapterLab::TearDown(); // the lab's teardown ends the clients left in it
        unsetenv("QUVO_DHCP_CLIENT");
        unsetenv("QUVO_DHCLIENT");
        wizardState() = saved_;
    }

    std::string PcAddresses() { return Output("pc", {"ip", "-4", "-o", "addr", "show", "eth0"}); }
    std::string PcDefaultRoutes() { return Output("pc", {"ip", "-4", "route", "show", "default"}); }

    WizardState saved_;
};

bool InLeaseRange(const std::string& address) {
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && ntohl(a.s_addr) >= 0xC0A80064 &&
           ntohl(a.s_addr) <= 0xC0A800C7;
}

struct ClientCase {
    const char* client;
    const char* dhcpServer; // what the lookup finds recorded afterwards
    friend std::ostream& operator<<(std::ostream& out, const ClientCase& c) {
        return out << c.client;
    }
};

class DirectRepair : public RepairLab, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(DirectRepair, FixedAddressBecomesALease) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw", "--dhcp-server"}));
    setenv("QUVO_DHCP_CLIENT", GetParam().client, 1);
    WizardState& s = wizardState();
    s.adapterName = "eth0";

    s.isNtFamily = false; // the older family: nothing happens
    EXPECT_FALSE(SwitchAdapterToDhcp());
    EXPECT_NE(PcAddresses().find("10.0.0.5/24"), std::string::npos);

    s.isNtFamily = true;
    bool repainted = false;
    EXPECT_TRUE(SwitchAdapterToDhcp([&] { repainted = true; }));
    EXPECT_TRUE(repainted);

    CMyIPConfig config;
    ASSERT_TRUE(config.LookupAdapter());
    EXPECT_EQ(config.name.view(), "eth0");
    EXPECT_TRUE(InLeaseRange(config.address.str())) << config.address.view();
    EXPECT_EQ(config.dhcpEnabled, 1);
    EXPECT_EQ(config.gateway.view(), "192.168.0.1");
    EXPECT_EQ(config.dhcpServer.view(), GetParam().dhcpServer);

    const std::string addresses = PcAddresses();
    EXPECT_EQ(addresses.find("10.0.0.5"), std::string::npos) << addresses;
    const std::string routes = PcDefaultRoutes();
    EXPECT_EQ(routes.find("10.0.0.1"), std::string::npos) << routes;
    EXPECT_NE(routes.find("default via 192.168.0.1 dev eth0"), std::string::npos) << routes;
}

INSTANTIATE_TEST_SUITE_P(Clients, DirectRepair,
                         ::testing::Values(ClientCase{"dhclient", "192.168.0.1"},
                                           ClientCase{"udhcpc", ""}),
                         [](const auto& info) { return std::string(info.param.client); });

TEST_F(RepairLab, ARepairThatCannotFinishChangesNothing) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw", "--dhcp-server"}));
    struct Case {
        const char* adapter;
        const char* client;
        const char* dhclient;
    };
    const Case cases[] = {
        {"nosuch0", "dhclient", "/usr/sbin/dhclient"}, // no such interface
        {"eth0", "dhclient", "/nonexistent/dhclient"}, // no DHCP client to run
    };
    for (const Case& c : cases) {
        setenv("QUVO_DHCP_CLIENT", c.client, 1);
        setenv("QUVO_DHCLIENT", c.dhclient, 1);
        wizardState().adapterName = c.adapter;
        wizardState().isNtFamily = true;
        EXPECT_FALSE(SwitchAdapterToDhcp()) << c.adapter << " " << c.dhclient;
        EXPECT_NE(PcAddresses().find("10.0.0.5/24"), std::string::npos);
        EXPECT_NE(PcDefaultRoutes().find("default via 10.0.0.1 dev eth0"), std::string::npos);
    }
}

} // namespace
} // namespace quvo::testing
