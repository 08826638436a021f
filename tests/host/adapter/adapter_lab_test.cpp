// The adapter lookup and the link check against the interfaces of a lab's PC namespace.
#include "adapter_lab.h"
#include "host/AdapterLink.h"
#include "host/MyIPConfig.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <thread>

namespace quvo::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string Dotted(const std::uint8_t bytes[4]) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, bytes, text, sizeof text);
    return text;
}

// Whole milliseconds elapsed on the steady clock, which wall-clock adjustments cannot move.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// inet_pton yields network order, so ntohl is needed before comparing with the host-order bounds;
// text that does not parse is false.
bool InLeaseRange(const std::string& address) {
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1)
        return false;
    const std::uint32_t host = ntohl(a.s_addr);
    return host >= 0xC0A80064 && host <= 0xC0A800C7; // 192.168.0.100 .. 192.168.0.199
}

// One lab scenario and what the lookup should read from it; the stream operator makes gtest print
// a case by its scenario name.
struct ScenarioCase {
    const char* scenario;
    const char* address; // "lease": one from the router's DHCP server
    const char* gateway;
    std::uint8_t dhcpEnabled;
    friend std::ostream& operator<<(std::ostream& out, const ScenarioCase& c) {
        return out << c.scenario;
    }
};

class AdapterLookup : public AdapterLab, public ::testing::WithParamInterface<ScenarioCase> {};

// The address, gateway and DHCP flag must agree between the record's text fields and the byte
// forms filled by FindPcAddress and GetGateway, and the adapter must be eth0 described as veth.
TEST_P(AdapterLookup, ReadsTheCabledInterface) {
    const ScenarioCase& c = GetParam();
    ASSERT_TRUE(BuildLab({"--pc", c.scenario}));

    CMyIPConfig config;
    std::uint8_t pc[4] = {};
    ASSERT_TRUE(config.FindPcAddress(1, pc));
    // A leased address is not known in advance, so only its range is checked.
    if (std::string(c.address) == "lease")
        EXPECT_TRUE(InLeaseRange(config.address.str())) << config.address.view();
    else
        EXPECT_EQ(config.address.view(), c.address);
    EXPECT_EQ(Dotted(pc), config.address.view());
    EXPECT_EQ(config.gateway.view(), c.gateway);
    std::uint8_t gw[4] = {};
    config.GetGateway(gw);
    EXPECT_EQ(Dotted(gw), c.gateway);
    EXPECT_EQ(config.dhcpEnabled, c.dhcpEnabled);
    if (!c.dhcpEnabled) {
        EXPECT_TRUE(config.dhcpServer.empty());
    }
    EXPECT_EQ(config.name.view(), "eth0");
    EXPECT_EQ(config.description.view(), "veth");
    // Filled with other text first, so the check shows that CopyName overwrote it.
    FixedText<40> adapterName("old");
    config.CopyName(adapterName);
    EXPECT_EQ(adapterName.view(), "eth0");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AdapterLookup,
                         ::testing::Values(ScenarioCase{"dhcp", "lease", "192.168.0.1", 1},
                                           ScenarioCase{"fixed", "192.168.0.100", "192.168.0.1", 0},
                                           ScenarioCase{"foreign-gw", "10.0.0.5", "10.0.0.1", 0},
                                           ScenarioCase{"foreign", "10.0.0.5", "0.0.0.0", 0}),
                         [](const auto& info) {
                             std::string name = info.param.scenario;
                             std::erase(name, '-');
                             return name;
                         });

// With three tries and no address, the lookup must fail after at least three seconds, clear the
// byte output that started as 9s, and leave the text address at 0.0.0.0.
TEST_F(AdapterLookup, NoAddressIsFalseAfterEveryTry) {
    ASSERT_TRUE(BuildLab({"--pc", "none"}));
    CMyIPConfig config;
    std::uint8_t pc[4] = {9, 9, 9, 9};
    const auto start = Clock::now();
    EXPECT_FALSE(config.FindPcAddress(3, pc));
    EXPECT_GE(MsSince(start), 3000); // a 1000 ms wait follows every failed lookup, the last too
    EXPECT_EQ(pc[0], 0);
    EXPECT_EQ(config.address.view(), "0.0.0.0");
    EXPECT_EQ(config.name.view(), "eth0"); // the last interface walked stays in the record

    const auto again = Clock::now();
    // Two tries of WaitForAddress are expected to take at least two seconds as well.
    EXPECT_FALSE(config.WaitForAddress(2));
    EXPECT_GE(MsSince(again), 2000);
}

TEST_F(AdapterLookup, AnAddressArrivingDuringTheRetriesEndsThem) {
    ASSERT_TRUE(BuildLab({"--pc", "none"}));
    const std::string pcNamespace = lab().Namespace("pc");
    // A second thread adds the address 2.5 s after the start, naming the PC namespace through ip
    // -n, so the lookup in this thread sees it appear during its retries.
    auto lease = std::async(std::launch::async, [pcNamespace] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return labtest::RunCommand({"ip", "-n", pcNamespace, "addr", "add", "192.168.0.150/24",
                                    "valid_lft", "600", "preferred_lft", "600", "dev", "eth0"});
    });
    CMyIPConfig config;
    std::uint8_t pc[4] = {};
    const auto start = Clock::now();
    const bool found = config.FindPcAddress(10, pc);
    const long long ms = MsSince(start);
    // get() waits for the helper thread, so its command has finished before the checks, and a
    // failed ip command fails the test first.
    ASSERT_EQ(lease.get().status, 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(Dotted(pc), "192.168.0.150");
    EXPECT_EQ(config.dhcpEnabled, 1); // a finite lifetime reads as a lease
    EXPECT_GE(ms, 2500);
    // With about a second between tries, the address added at 2.5 s should be found on roughly the
    // third or fourth try, long before ten tries would end.
    EXPECT_LT(ms, 6000); // the first lookup after the address came, not all ten tries
}

// Which interface the lookup should choose once the second cable pc1 is added after eth0 in the
// given scenario.
struct TwoInterfacesCase {
    const char* scenario;
    const char* name;
    const char* address;
    const char* gateway;
    friend std::ostream& operator<<(std::ostream& out, const TwoInterfacesCase& c) {
        return out << c.scenario;
    }
};

class TwoInterfaces : public AdapterLab, public ::testing::WithParamInterface<TwoInterfacesCase> {};

TEST_P(TwoInterfaces, TheFirstWithAnAddressWins) {
    const TwoInterfacesCase& c = GetParam();
    ASSERT_TRUE(BuildLab({"--pc", c.scenario}));
    ASSERT_TRUE(AddSecondInterface("172.16.5.5/24", "172.16.5.1"));
    CMyIPConfig config;
    ASSERT_TRUE(config.LookupAdapter());
    EXPECT_EQ(config.name.view(), c.name);
    EXPECT_EQ(config.address.view(), c.address);
    EXPECT_EQ(config.gateway.view(), c.gateway);
}

// With no address on eth0 the later pc1 is chosen; with a fixed address on eth0, eth0 is chosen.
INSTANTIATE_TEST_SUITE_P(
    Order, TwoInterfaces,
    ::testing::Values(TwoInterfacesCase{"none", "pc1", "172.16.5.5", "172.16.5.1"},
                      TwoInterfacesCase{"fixed", "eth0", "192.168.0.100", "192.168.0.1"}),
    [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(AdapterLookup, BridgesAndUnpluggedInterfacesAreNoAdapters) {
    ASSERT_TRUE(BuildLab({"--pc", "none"}));
    // Listed before the cable, both with an address: a container bridge with a port (so it
    // has a carrier) and an interface whose cable is out.
    ASSERT_TRUE(In("pc", {"ip", "link", "add", "br0", "type", "bridge"}));
    ASSERT_TRUE(In("pc", {"ip", "link", "add", "brp0", "type", "veth", "peer", "name", "brp1"}));
    ASSERT_TRUE(In("pc", {"ip", "link", "set", "brp0", "master", "br0"}));
    for (const char* up : {"br0", "brp0", "brp1"})
        ASSERT_TRUE(In("pc", {"ip", "link", "set", up, "up"}));
    ASSERT_TRUE(In("pc", {"ip", "addr", "add", "172.17.0.1/16", "dev", "br0"}));
    ASSERT_TRUE(In("pc", {"ip", "link", "add", "nc0", "type", "veth", "peer", "name", "nc1"}));
    ASSERT_TRUE(In("pc", {"ip", "link", "set", "nc0", "up"})); // its peer stays down
    ASSERT_TRUE(In("pc", {"ip", "addr", "add", "10.9.9.9/24", "dev", "nc0"}));
    ASSERT_TRUE(AddSecondInterface("172.16.5.5/24", "172.16.5.1"));
    std::string links = Output("pc", {"ip", "-o", "link", "show"});
    // The bridge must really be listed before pc1, so choosing pc1 shows that the bridge was
    // skipped, not merely never reached.
    ASSERT_LT(links.find("br0"), links.find("pc1")) << links;
    // LOWER_UP shows the bridge has a carrier, so it must be skipped for being a bridge, not for
    // lacking a cable.
    ASSERT_NE(Output("pc", {"ip", "link", "show", "br0"}).find("LOWER_UP"), std::string::npos);

    CMyIPConfig config;
    ASSERT_TRUE(config.LookupAdapter());
    EXPECT_EQ(config.name.view(), "pc1");
    EXPECT_EQ(config.address.view(), "172.16.5.5");
    EXPECT_TRUE(CheckAdapterLink()); // eth0, the first adapter, has its cable
}

// Only eth0's carrier decides CheckAdapterLink: pc1 stays up throughout, yet unplugging the lab's
// cable makes the check false and plugging it back makes it true.
TEST_F(AdapterLookup, LinkFollowsTheCableOfTheFirstInterfaceOnly) {
    ASSERT_TRUE(BuildLab({"--pc", "fixed"}));
    ASSERT_TRUE(AddSecondInterface("172.16.5.5/24", "172.16.5.1")); // pc1 keeps its carrier
    EXPECT_TRUE(CheckAdapterLink());
    ASSERT_EQ(lab().Script("unplug").status, 0);
    EXPECT_FALSE(CheckAdapterLink());
    ASSERT_EQ(lab().Script("plug").status, 0);
    EXPECT_TRUE(CheckAdapterLink());
}

// After eth0 is deleted, both the link check and a second lookup must fail.
TEST_F(AdapterLookup, NoInterfacesAtAll) {
    ASSERT_TRUE(BuildLab({"--pc", "fixed"}));
    CMyIPConfig config;
    ASSERT_TRUE(config.LookupAdapter());
    ASSERT_TRUE(In("pc", {"ip", "link", "del", "eth0"})); // takes the router's end with it
    EXPECT_FALSE(CheckAdapterLink());
    EXPECT_FALSE(config.LookupAdapter());
    EXPECT_EQ(config.address.view(), "192.168.0.100"); // the record keeps the last lookup
    EXPECT_EQ(config.name.view(), "eth0");
}

} // namespace
} // namespace quvo::testing
