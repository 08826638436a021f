// The TCP/IP repair in a lab: the direct repair of a PC whose fixed address does not fit,
// with either DHCP client, also as a normal user with file capabilities; and every way a
// repair can fail, each shown to leave the PC's addresses and routes exactly as they were.
#include "base/RunStop.h"
#include "host/MyIPConfig.h"
#include "host/TcpIpRepair.h"
#include "nm_standin.h"
#include "repair_lab.h"

#include <QElapsedTimer>
#include <QTimer>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quvo::testing {
namespace {

bool InLeaseRange(const std::string& address) {
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && ntohl(a.s_addr) >= 0xC0A80064 &&
           ntohl(a.s_addr) <= 0xC0A800C7;
}

// The lookup after a repair: eth0 holds a lease from the router, the fixed settings are gone.
void ExpectLease(const std::string& pcState) {
    CMyIPConfig config;
    ASSERT_TRUE(config.LookupAdapter());
    EXPECT_EQ(config.name.view(), "eth0");
    EXPECT_TRUE(InLeaseRange(config.address.str())) << config.address.view();
    EXPECT_EQ(config.dhcpEnabled, 1);
    EXPECT_EQ(config.gateway.view(), "192.168.0.1");
    EXPECT_EQ(pcState.find("10.0.0."), std::string::npos) << pcState;
}

struct ClientCase {
    const char* client;
    const char* dhcpServer; // what the lookup finds recorded afterwards
    const char* pidFile;    // the client's pid file in the state folder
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
    const std::string before = PcState();
    EXPECT_FALSE(SwitchAdapterToDhcp());
    EXPECT_EQ(PcState(), before);

    // A pid file left behind that names some other process: it is never signalled.
    const std::string state = std::getenv("QUVO_DHCP_STATE_DIR");
    std::filesystem::create_directories(state);
    std::filesystem::permissions(state, std::filesystem::perms::owner_all);
    const pid_t other = ::fork();
    if (other == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(other, 0);
    WriteFile(state + "/" + GetParam().pidFile, std::to_string(other) + "\n");

    s.isNtFamily = true;
    bool repainted = false;
    EXPECT_TRUE(SwitchAdapterToDhcp([&] { repainted = true; }));
    EXPECT_TRUE(repainted);
    ExpectLease(PcState());
    CMyIPConfig config;
    ASSERT_TRUE(config.LookupAdapter());
    EXPECT_EQ(config.dhcpServer.view(), GetParam().dhcpServer);

    int status = 0;
    EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "the other process was signalled";
    ::kill(other, SIGKILL);
    ::waitpid(other, &status, 0);
}

INSTANTIATE_TEST_SUITE_P(Clients, DirectRepair,
                         ::testing::Values(ClientCase{"dhclient", "192.168.0.1",
                                                      "dhclient.eth0.pid"},
                                           ClientCase{"udhcpc", "", "udhcpc.eth0.pid"}),
                         [](const auto& info) { return std::string(info.param.client); });

// --- every way to fail ----------------------------------------------------------------------

enum class Backend {
    Direct,
    RealNetworkManager,       // with a fixed profile
    RealNetworkManagerByHand, // no profile; the address was set by hand
    Networkd,
    StandInRefuses,
    StandInSilent
};

class RepairFailure;

struct FailureCase {
    const char* name;
    Backend backend;
    bool dhcpServer;
    std::function<void(RepairFailure&)> prepare; // before the repair
    std::function<void(RepairFailure&)> check;   // after it, beside the PC's state
    const char* adapter = "eth0";
    friend std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
        return out << c.name;
    }
};

class RepairFailure : public RepairLab, public ::testing::WithParamInterface<FailureCase> {
public:
    void TearDown() override {
        standIn.Stop();
        ResetRunStop();
        if (!savedStateDir.empty())
            setenv("QUVO_DHCP_STATE_DIR", savedStateDir.c_str(), 1);
        RepairLab::TearDown();
    }
    std::string NmProfileMethod() {
        return ServiceTool({"nmcli", "-g", "ipv4.method", "connection", "show", "Wired"});
    }
    std::string Executable(const std::string& name, const std::string& text) {
        const std::string path = scratch_ + "/" + name;
        WriteFile(path, text, 0755);
        return path;
    }

    using RepairLab::scratch_;
    using RepairLab::service_;
    NmStandIn standIn;
    std::string savedStateDir;
    int pumped = 0;       // timer ticks seen during the repair
    qint64 elapsedMs = 0; // how long the repair took
};

constexpr const char* kWiredProfile = "[connection]\nid=Wired\ntype=ethernet\n"
                                      "interface-name=eth0\n[ipv4]\nmethod=manual\n"
                                      "address1=10.0.0.5/24,10.0.0.1\n[ipv6]\nmethod=ignore\n";

TEST_P(RepairFailure, LeavesThePcAsItWas) {
    const FailureCase& c = GetParam();
    const bool service = c.backend == Backend::RealNetworkManager || c.backend == Backend::Networkd;
    std::vector<std::string> up = {"--pc", service ? "none" : "foreign-gw"};
    if (c.dhcpServer)
        up.push_back("--dhcp-server");
    ASSERT_TRUE(BuildLab(up));

    QDBusConnection bus(QString{}); // none: the direct repair
    switch (c.backend) {
    case Backend::Direct:
        break;
    case Backend::RealNetworkManager:
        ASSERT_TRUE(StartService("networkmanager", [](const std::string& dir) {
            WriteFile(dir + "/etc/system-connections/Wired.nmconnection", kWiredProfile);
        }));
        bus = bus_;
        break;
    case Backend::RealNetworkManagerByHand:
        ASSERT_TRUE(StartService("networkmanager", [](const std::string&) {}));
        bus = bus_;
        break;
    case Backend::Networkd:
        ASSERT_TRUE(StartService("networkd", [](const std::string& dir) {
            WriteFile(dir + "/etc/network/50-wired.network",
                      "[Match]\nName=eth0\n[Network]\nAddress=10.0.0.5/24\nGateway=10.0.0.1\n",
                      0644);
        }));
        bus = bus_;
        break;
    case Backend::StandInRefuses:
    case Backend::StandInSilent: {
        ASSERT_TRUE(standIn.Start());
        const std::string link = Output("pc", {"ip", "-o", "link", "show", "dev", "eth0"});
        ASSERT_TRUE(standIn.ManageEth0(link.substr(link.find("link/ether ") + 11, 17)));
        standIn.fake().refuse = QStringLiteral("Update");
        standIn.fake().silent = c.backend == Backend::StandInSilent;
        bus = standIn.client();
        break;
    }
    }
    // A service has put its fixed address on eth0 by now.
    std::string before;
    for (int i = 0; i < 100 && before.find("10.0.0.5/24") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        before = PcState();
    }
    ASSERT_NE(before.find("10.0.0.5/24"), std::string::npos) << before;
    if (c.prepare)
        c.prepare(*this);

    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [this] { ++pumped; });
    ticks.start(50);
    QElapsedTimer clock;
    clock.start();
    const auto settings = SystemTcpIpSettings(c.adapter, bus);
    EXPECT_FALSE(settings != nullptr && RepairAdapter(*settings, c.adapter, 3));
    elapsedMs = clock.elapsed();
    ticks.stop();

    EXPECT_EQ(PcState(), before);
    if (c.check)
        c.check(*this);
}

const FailureCase kFailures[] = {
    {"NoSuchInterface", Backend::Direct, true, {}, {}, "nosuch0"},
    {"NoDhcpClient",
     Backend::Direct,
     true,
     [](RepairFailure&) {
         setenv("QUVO_DHCP_CLIENT", "dhclient", 1);
         setenv("QUVO_DHCLIENT", "/nonexistent/dhclient", 1);
     },
     {}},
    {"StateFolderOthersCanWrite",
     Backend::Direct,
     true,
     [](RepairFailure& t) {
         t.savedStateDir = std::getenv("QUVO_DHCP_STATE_DIR");
         const std::string shared = t.scratch_ + "/shared";
         std::filesystem::create_directories(shared);
         ::chmod(shared.c_str(), 0777);
         setenv("QUVO_DHCP_STATE_DIR", shared.c_str(), 1);
     },
     {}},
    {"ClientEndsAtOnce",
     Backend::Direct,
     true,
     [](RepairFailure& t) {
         setenv("QUVO_DHCP_CLIENT", "dhclient", 1);
         setenv("QUVO_DHCLIENT", t.Executable("dhclient", "#!/bin/sh\nexit 1\n").c_str(), 1);
     },
     {}},
    {"NoLeaseInTime", Backend::Direct, false, {}, {}},
    {"WindowClosedDuringTheWait", Backend::Direct, false,
     [](RepairFailure&) {
         QTimer::singleShot(200, [] { StopRun(); }); // while the client starts
     },
     [](RepairFailure& t) { EXPECT_LT(t.elapsedMs, 2000) << "the wait went on"; }},
    {"NetworkManagerNoLeaseInTime",
     Backend::RealNetworkManager,
     false,
     {},
     [](RepairFailure& t) { EXPECT_EQ(t.NmProfileMethod(), "manual\n"); }},
    {"NetworkManagerAddressSetByHandNoLeaseInTime",
     Backend::RealNetworkManagerByHand,
     false,
     {},
     [](RepairFailure& t) {
         EXPECT_TRUE(std::filesystem::is_empty(t.service_ + "/etc/system-connections"))
             << "the added profile stays";
     }},
    {"NetworkManagerRefuses",
     Backend::StandInRefuses,
     true,
     {},
     [](RepairFailure& t) {
         EXPECT_EQ(t.standIn.fake().Calls("Update").size(), 1u);
         EXPECT_TRUE(t.standIn.fake().Calls("ActivateConnection").empty());
     }},
    {"NetworkManagerDoesNotAnswer",
     Backend::StandInSilent,
     true,
     {},
     [](RepairFailure& t) { EXPECT_GT(t.pumped, 20) << "the window froze"; }},
    {"NetworkdNoLeaseInTime",
     Backend::Networkd,
     false,
     {},
     [](RepairFailure& t) {
         EXPECT_FALSE(
             std::filesystem::exists(t.service_ + "/etc/network/00-quvo-setup-eth0.network"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RepairFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// --- as a normal user -------------------------------------------------------------------------

constexpr uid_t kUser = 61234; // no account is needed for it

// The half that runs as the normal user, started by the test below in the lab's PC namespace
// (disabled, so that only that test runs it).
TEST(AsUserChild, DISABLED_Repair) {
    if (std::getenv("QUVO_TEST_AS_USER_CHILD") == nullptr)
        GTEST_SKIP() << "run by RepairAsUser only";
    ASSERT_NE(::geteuid(), 0u);
    const labtest::CommandResult where = labtest::RunCommand({"ip", "netns", "identify"});
    ASSERT_EQ(where.output.rfind("quvo-", 0), 0u) << "not in a lab namespace: " << where.output;
    wizardState().adapterName = "eth0";
    wizardState().isNtFamily = true;
    EXPECT_TRUE(SwitchAdapterToDhcp());
}

// The lab's DHCP client scripts copied to a fresh folder under /run (root's, mode 0755 on the
// whole path), removed again at the end.
struct RootOnlyScripts {
    RootOnlyScripts() {
        char pattern[] = "/run/quvo-test-scripts-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        ::chmod(pattern, 0755);
        dhclient = Copy(QUVO_LAB_DHCLIENT_SCRIPT);
        udhcpc = Copy(QUVO_TEST_UDHCPC_SCRIPT);
    }
    ~RootOnlyScripts() {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    RootOnlyScripts(const RootOnlyScripts&) = delete;
    RootOnlyScripts& operator=(const RootOnlyScripts&) = delete;
    bool ok() const { return !dhclient.empty() && !udhcpc.empty(); }

    std::string Copy(const std::string& from) const {
        const std::string to = folder + "/" + std::filesystem::path(from).filename().string();
        std::error_code error;
        if (!std::filesystem::copy_file(from, to, error) || ::chmod(to.c_str(), 0755) != 0)
            return {};
        return to;
    }

    std::string folder, dhclient, udhcpc;
};

class RepairAsUser : public RepairLab, public ::testing::WithParamInterface<const char*> {};

TEST_P(RepairAsUser, WorksWithFileCapabilities) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw", "--dhcp-server"}));
    // A copy of this program that the user can run, with the capabilities the README grants.
    ::chmod(scratch_.c_str(), 0755);
    const std::string program = scratch_ + "/quvo-host-adapter-tests";
    std::filesystem::copy_file("/proc/self/exe", program);
    ::chmod(program.c_str(), 0755);
    const labtest::CommandResult setcap = labtest::RunCommand(
        {"setcap", "cap_net_admin,cap_net_raw,cap_net_bind_service+ep", program});
    ASSERT_EQ(setcap.status, 0) << setcap.output;
    const std::string state = scratch_ + "/state";
    std::filesystem::create_directory(state);
    ASSERT_EQ(::chown(state.c_str(), kUser, kUser), 0);
    ::chmod(state.c_str(), 0700);

    // With capabilities the program takes a client script only from a folder root alone can
    // change; the checkout may be anywhere (under /tmp, a user's home), so the lab's scripts
    // are copied to such a folder, as an installed system keeps its own.
    const RootOnlyScripts scripts;
    ASSERT_TRUE(scripts.ok()) << "no root-only folder under /run";

    const std::string id = std::to_string(kUser);
    const labtest::CommandResult run = labtest::RunCommand(
        {"ip", "netns", "exec", lab().Namespace("pc"), "setpriv", "--reuid=" + id, "--regid=" + id,
         "--clear-groups", "env", "QUVO_TEST_AS_USER_CHILD=1", "QUVO_DHCP_STATE_DIR=" + state,
         std::string("QUVO_DHCP_CLIENT=") + GetParam(), "QUVO_DHCLIENT_SCRIPT=" + scripts.dhclient,
         "QUVO_UDHCPC_SCRIPT=" + scripts.udhcpc, "ASAN_OPTIONS=detect_leaks=0", program,
         "--gtest_also_run_disabled_tests", "--gtest_filter=AsUserChild.DISABLED_Repair"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    ExpectLease(PcState());
    // The client that holds the lease runs as the user.
    const std::string clients = Output("pc", {"ps", "-o", "uid=,args=", "-u", id});
    EXPECT_NE(clients.find(GetParam()), std::string::npos) << clients;
}

INSTANTIATE_TEST_SUITE_P(Clients, RepairAsUser, ::testing::Values("dhclient", "udhcpc"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace quvo::testing
