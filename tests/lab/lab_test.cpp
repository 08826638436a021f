// The lab itself: addressing scenarios, the Internet side, the DHCP server that answers the
// wizard's probe, the cable, teardown, and the guard that keeps clients inside the lab.
#include "lab_fixture.h"

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace labtest {
namespace {

// The PC's interface inside the lab, which the clients bind their sockets to.
constexpr char kPcDevice[] = "eth0";

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Returns an empty string when the file cannot be read. The teardown test relies on this and takes
// an empty /proc stat as a process that is gone.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Output of a command run in one of the lab's namespaces.
std::string InLab(const Lab& lab, const std::string& which, std::vector<std::string> command) {
    // The namespace name goes first, so the script gets "exec NAME which command...". A non-zero
    // status is a non-fatal failure, and the output is returned anyway.
    command.insert(command.begin(), which);
    const CommandResult result = lab.Script("exec", command);
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// --- addressing -----------------------------------------------------------------------------

struct Addressing {
    // Passed as the --pc value and used as the parameter's printed name.
    const char* scenario;
    const char* address; // first IPv4 address of the PC's eth0, "" for none
    const char* gateway; // default route, "" for none
    bool leased;         // the address has a finite lifetime
};

// Lets gtest print the scenario name for a failing case instead of the struct's raw bytes.
void PrintTo(const Addressing& addressing, std::ostream* out) {
    *out << addressing.scenario;
}

class PcAddressing : public LabTest, public ::testing::WithParamInterface<Addressing> {};

TEST_P(PcAddressing, PcGetsTheScenariosAddressAndRoute) {
    const Addressing& expected = GetParam();
    ASSERT_TRUE(Build({"--pc", expected.scenario, "--no-routersim"}));
    const std::string addresses =
        InLab(lab(), "pc", {"ip", "-4", "-o", "addr", "show", "dev", "eth0"});
    const std::string routes = InLab(lab(), "pc", {"ip", "-4", "route", "show", "default"});
    if (expected.address[0] == '\0') {
        EXPECT_EQ(addresses.find("inet "), std::string::npos) << addresses;
    } else {
        EXPECT_NE(addresses.find(std::string("inet ") + expected.address), std::string::npos)
            << addresses;
    }
    // Leased means something is listed and nothing says "valid_lft forever". An empty listing
    // counts as not leased, as the none scenario expects.
    EXPECT_EQ(addresses.find("valid_lft forever") == std::string::npos && !addresses.empty(),
              expected.leased)
        << addresses;
    if (expected.gateway[0] == '\0') {
        EXPECT_EQ(routes, "") << routes;
    } else {
        EXPECT_EQ(routes.rfind(std::string("default via ") + expected.gateway + " ", 0), 0u)
            << routes;
    }
    // Replies from another network must reach the PC.
    for (const char* key : {"all", "eth0"}) {
        EXPECT_EQ(InLab(lab(), "pc",
                        {"cat", "/proc/sys/net/ipv4/conf/" + std::string(key) + "/rp_filter"}),
                  "0\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, PcAddressing,
    ::testing::Values(Addressing{"dhcp", "192.168.0.1", "192.168.0.1", true},
                      Addressing{"fixed", "192.168.0.100/24", "192.168.0.1", false},
                      Addressing{"foreign", "10.0.0.5/24", "", false},
                      Addressing{"foreign-gw", "10.0.0.5/24", "10.0.0.1", false},
                      Addressing{"none", "", "", false}),
    [](const auto& info) {
        // gtest test names allow only letters, digits and underscores, so "foreign-gw" becomes
        // "foreign_gw".
        std::string name = info.param.scenario;
        for (char& c : name) {
            c = c == '-' ? '_' : c;
        }
        return name;
    });

// --- the Internet side ---------------------------------------------------------------------

TEST_F(LabTest, InternetSideAnswersAndNamesResolveInsideTheLabOnly) {
    // Read before the lab exists, so the test can show later that building the lab left the host's
    // file alone.
    const std::string hostResolv = ReadFile("/etc/resolv.conf");
    ASSERT_TRUE(Build({"--pc", "dhcp", "--public-address", "203.0.113.7"}));
    // Every address must answer from inside the lab; the last one is the value given to
    // --public-address.
    for (const char* address :
         {"192.168.0.1", "100.64.0.1", "100.64.1.53", "100.64.1.80", "203.0.113.7"}) {
        EXPECT_TRUE(Ping(address, 1000)) << address;
    }
    // With an empty request and readMs 0, only the connect is tested.
    const HttpResult proxy = HttpExchange("100.64.1.80", 8080, "", 1000, 0);
    EXPECT_TRUE(proxy.connected) << "the proxy does not accept connections";

    // Programs run in the lab read the lab's resolv.conf, and only that one.
    EXPECT_EQ(InLab(lab(), "pc", {"getent", "hosts", "proxy.quvo.lab"}).substr(0, 11),
              "100.64.1.80");
    // The per-namespace file lives under /etc/netns, in a directory named after the namespace.
    EXPECT_EQ(ReadFile("/etc/netns/" + lab().Namespace("pc") + "/resolv.conf"),
              "nameserver 100.64.1.53\n");
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), hostResolv);
}

// --- the DHCP server and the probe -----------------------------------------------------------

TEST_F(LabTest, RouterDhcpServerAnswersTheProbeOnlyWhenItRuns) {
    // The same scenario is built twice, differing only in the DHCP server flag, so an answer can
    // come only from that server.
    ASSERT_TRUE(Build({"--pc", "foreign", "--dhcp-server", "--no-routersim"}));
    EXPECT_TRUE(DhcpProbeAnswered(kPcDevice, 2000))
        << "dnsmasq did not answer a probe without a hardware address";

    ASSERT_TRUE(Build({"--pc", "foreign", "--no-dhcp-server", "--no-routersim"}));
    // With the server off, the identical probe must go unanswered for the full 2000 ms.
    EXPECT_FALSE(DhcpProbeAnswered(kPcDevice, 2000));
}

// --- the cable ------------------------------------------------------------------------------

TEST_F(LabTest, UnpluggingTakesTheCarrierAwayAndPluggingBringsItBack) {
    ASSERT_TRUE(Build({"--pc", "fixed"}));
    // After unplugging, eth0 must show NO-CARRIER and a broadcast must get no reply within 1000
    // ms.
    ASSERT_EQ(lab().Script("unplug").status, 0);
    EXPECT_NE(InLab(lab(), "pc", {"ip", "-o", "link", "show", "eth0"}).find("NO-CARRIER"),
              std::string::npos);
    EXPECT_FALSE(BroadcastAndWait("QD", 9, kPcDevice, 1000).received);

    // Plugging back must clear NO-CARRIER, and the same broadcast must be answered again.
    ASSERT_EQ(lab().Script("plug").status, 0);
    EXPECT_EQ(InLab(lab(), "pc", {"ip", "-o", "link", "show", "eth0"}).find("NO-CARRIER"),
              std::string::npos);
    EXPECT_TRUE(BroadcastAndWait("QD", 9, kPcDevice, 1000).received);
}

// --- life and death of a lab ------------------------------------------------------------------

TEST_F(LabTest, TwoLabsLiveSideBySideAndTeardownLeavesNothing) {
    ASSERT_TRUE(Build({"--pc", "fixed"}));
    // Built directly, beside the fixture's lab, so two labs exist at once. --dhcp-server makes it
    // run the dhcp service whose pid file is read below.
    Lab second({"--pc", "fixed", "--dhcp-server"});
    ASSERT_TRUE(second.ok()) << second.error();
    std::vector<std::string> pids;
    // Each service's pid file in the second lab's state directory must exist and be non-empty
    // before teardown.
    for (const char* service : {"dns", "proxy", "dhcp", "routersim"}) {
        pids.push_back(ReadFile(second.Info("state") + "/" + service + ".pid"));
        ASSERT_FALSE(pids.back().empty()) << service;
    }
    // Teardown must remove the namespaces, their /etc/netns directories and the state directory.
    ASSERT_EQ(second.Script("down").status, 0);
    for (const char* which : {"pc", "router", "isp"}) {
        EXPECT_FALSE(Exists("/run/netns/" + second.Namespace(which))) << which;
        EXPECT_FALSE(Exists("/etc/netns/" + second.Namespace(which))) << which;
    }
    EXPECT_FALSE(Exists(second.Info("state")));
    for (const std::string& pid : pids) {
        // The state letter follows the last ") ", because the command name may itself contain ")
        // ". For "123 (dnsmasq) Z ..." it is "Z". A process that is gone or a zombie passes.
        const std::string stat = ReadFile("/proc/" + std::to_string(std::stoi(pid)) + "/stat");
        EXPECT_TRUE(stat.empty() || stat.substr(stat.rfind(") ") + 2, 1) == "Z")
            << "process " << pid << " outlived its lab";
    }
    // The first lab is untouched.
    EXPECT_TRUE(BroadcastAndWait("QD", 9, kPcDevice, 1000).received);
}

TEST_F(LabTest, FailedBuildAndRunCleanUpAfterThemselves) {
    // Follows the lab naming pattern with this process's pid and the letter z.
    const std::string name = "qt" + std::to_string(getpid()) + "z";
    const CommandResult failed =
        RunCommand({QUVO_LAB_SCRIPT, "up", name, "--routersim", "/nonexistent/quvo-routersim"});
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.output.find("no simulator program"), std::string::npos) << failed.output;
    for (const char* which : {"pc", "router", "isp"}) {
        EXPECT_FALSE(Exists("/run/netns/quvo-" + name + "-" + which)) << which;
        EXPECT_FALSE(Exists("/etc/netns/quvo-" + name + "-" + which)) << which;
    }

    // "run" hands back its command's status and always tears the lab down.
    const CommandResult run =
        RunCommand({QUVO_LAB_SCRIPT, "run", name, "--pc", "fixed", "--routersim", QUVO_ROUTERSIM,
                    "--", "sh", "-c", "ip -4 -o addr show dev eth0; exit 3"});
    // sh exits with 3, and "run" must hand that status back, with the inner command's address
    // listing in its output.
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("192.168.0.100/24"), std::string::npos) << run.output;
    // After "run" returns, both the namespace and the lab's state directory must be gone.
    EXPECT_FALSE(Exists("/run/netns/quvo-" + name + "-pc"));
    EXPECT_FALSE(Exists("/run/quvo-lab/" + name));
}

// --- the guard ------------------------------------------------------------------------------

TEST(LabGuard, ClientsRefuseToSendOutsideALabNamespace) {
    // A plain TEST, not the fixture, so the thread is in the start namespace. Each client must
    // fail non-fatally with "refusing" and return its default result.
    ASSERT_FALSE(InLabNamespace());
    Datagram answer;
    // The assignment happens inside the macro, so the returned value can be checked on the next
    // line.
    EXPECT_NONFATAL_FAILURE(answer = BroadcastAndWait("QD", 9, "lo", 100), "refusing");
    EXPECT_FALSE(answer.received);
    HttpResult reply;
    EXPECT_NONFATAL_FAILURE(reply = HttpExchange("127.0.0.1", 9, "GET / HTTP/1.0\r\n\r\n", 100),
                            "refusing");
    EXPECT_FALSE(reply.connected);
    bool pinged = true;
    EXPECT_NONFATAL_FAILURE(pinged = Ping("127.0.0.1", 100), "refusing");
    EXPECT_FALSE(pinged);
}

} // namespace
} // namespace labtest
