// The network-status checks on the real window, in a lab's PC namespace: the router
// simulator, the lab's Internet side (WAN gateway, DNS server, public address, proxy) and the
// kernel's echo replies. Each case sets the lab up so that one check fails, or none.
#include "lab_fixture.h"
#include "support/Wizard.h"

#include "state/ErrorCode.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace labtest {
namespace {

using namespace quvo;

// The defaults describe a passing run on a dynamic WAN with no proxy, one status read and one
// login; each case overrides only what it changes.
struct StatusCase {
    const char* name = "";
    std::vector<std::string> up{}; // lab and simulator arguments
    std::vector<std::vector<std::string>> setup{}; // "quvo-lab exec" commands after it is up
    std::int32_t wanType = kWanDynamic;
    const char* proxy = nullptr; // http_proxy, when a proxy is on
    // These failures are loaded into statusFailCount. In ThirdFailureAtTheProxy, two earlier
    // failures turn the proxy error into kErrStatusSupport.
    int earlierFailures = 0;     // failed runs before this one
    std::int32_t code = 0;       // 0: the checks pass
    const char* picture = "";    // "LAN" or "WAN"
    int statusReads = 1;         // status-page requests of this run
    const char* dns = "100.64.1.53"; // the DNS server kept from a passing run
};

// This lets gtest print a parameter by its case name in failure messages.
std::ostream& operator<<(std::ostream& out, const StatusCase& c) {
    return out << c.name;
}

// rfind(prefix, 0) == 0 is a prefix test; the trailing space in each prefix stops longer rf values
// from matching. An unreadable log returns -1, which fails every expected count.
int StatusReads(const Lab& lab, int& logins) {
    std::vector<LogRecord> log;
    int reads = 0;
    logins = 0;
    if (!ReadRequestLog(lab.RequestLogPath(), log))
        return -1;
    for (const LogRecord& r : log) {
        reads += r.bytes.rfind("GET /quvo.htm?rc=&rf=0020 ", 0) == 0;
        logins += r.bytes.rfind("GET /quvo.htm?rc=&rf=0004 ", 0) == 0;
    }
    return reads;
}

class StatusChecks : public LabTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusChecks, ReportTheFirstFailingCheck) {
    const StatusCase& c = GetParam();
    ASSERT_TRUE(Build(c.up));
    for (const auto& command : c.setup)
        ASSERT_EQ(lab().Script("exec", command).status, 0);
    setenv("QUVO_PUBLIC_TEST_ADDRESS", lab().Info("public_address").c_str(), 1);
    // With the memory backend and HTTP_PROXY removed, only http_proxy can bring in a proxy.
    setenv("GSETTINGS_BACKEND", "memory", 1); // the desktop sets no proxy
    unsetenv("HTTP_PROXY");
    if (c.proxy != nullptr)
        setenv("http_proxy", c.proxy, 1);
    else
        unsetenv("http_proxy");

    test::Wizard wizard;
    wizard.Show();
    WizardState& s = wizardState();
    // The state is preloaded as if the detection step had succeeded, so the checks start against
    // the simulated router.
    s.routerUrl = "http://192.168.0.1";
    s.routerAddress = {192, 168, 0, 1};
    s.wanType = c.wanType;
    s.statusFailCount = c.earlierFailures;
    auto* ui = wizard.ui();
    wizard.main->BringToFront(ui->NetworkStatusPL);
    s.statusStep = 0;
    // The expectations below read the outcome straight after this call returns.
    wizard.controller().NetworkStatusNext();

    int logins = 0;
    EXPECT_EQ(StatusReads(lab(), logins), c.statusReads);
    // Every case logs in exactly once, whether or not the checks fail.
    EXPECT_EQ(logins, 1);
    if (c.code == 0) {
        EXPECT_EQ(s.statusStep, 2);
        EXPECT_FALSE(s.statusStepFailed);
        EXPECT_TRUE(ui->NetworkStatusStep2ImgIB->isVisibleTo(ui->NetworkStatusPL));
        EXPECT_TRUE(ui->NetworkStatusNextBtnIB->isHidden()) << "the closing view has no Next";
        EXPECT_FALSE(wizard.err->isVisible());
        EXPECT_FALSE(wizard.proxy->isVisible());
        EXPECT_EQ(s.wanGateway.view(), "100.64.0.1");
        EXPECT_EQ(s.dnsServer.view(), c.dns) << "the first server of a list";
        return;
    }
    // On failure the step stays at 1 and is flagged, and the picture names the side that failed.
    EXPECT_EQ(s.errorCode, c.code);
    EXPECT_EQ(s.statusStep, 1);
    EXPECT_TRUE(s.statusStepFailed);
    EXPECT_FALSE(ui->NetworkStatusNextBtnIB->isEnabled()) << "Next stays off after a failure";
    EXPECT_EQ(ui->NetworkStatusLANErrIB->isVisibleTo(ui->NetworkStatusPL),
              std::string(c.picture) == "LAN");
    EXPECT_EQ(ui->NetworkStatusWANErrIB->isVisibleTo(ui->NetworkStatusPL),
              std::string(c.picture) == "WAN");
    if (c.code == kErrStatusProxy) {
        EXPECT_TRUE(wizard.proxy->isVisible());
        EXPECT_FALSE(wizard.err->isVisible());
        EXPECT_EQ(wizard.proxy->ui()->InputEB->text(),
                  QString::fromLatin1(c.proxy).mid(7)) << "the server, without http://";
    } else {
        EXPECT_TRUE(wizard.err->isVisible());
        EXPECT_FALSE(wizard.proxy->isVisible());
    }
}

// Run in the lab's router namespace, this makes the kernel ignore echo requests, so pings to the
// router go unanswered.
const std::vector<std::string> kSilentRouter = {"router", "sysctl", "-qw",
                                                "net.ipv4.icmp_echo_ignore_all=1"};
const std::vector<std::string> kSilentIsp = {"isp", "sysctl", "-qw",
                                             "net.ipv4.icmp_echo_ignore_all=1"};

INSTANTIATE_TEST_SUITE_P(
    Lab, StatusChecks,
    ::testing::Values(
        StatusCase{.name = "AllPass", .up = {"--pc", "fixed"}},
        StatusCase{.name = "SlowLogin",
                   .up = {"--pc", "fixed", "--", "--delay", "login=1300"},
                   .code = kErrStatusNoLogin, .picture = "LAN", .statusReads = 0},
        StatusCase{.name = "WanDown", .up = {"--pc", "fixed", "--", "--wan", "down"},
                   .code = kErrStatusWanDown, .picture = "WAN", .statusReads = 0},
        StatusCase{.name = "NoGatewayRouterAnswers",
                   .up = {"--pc", "fixed", "--", "--gateway", "0.0.0.0"},
                   .code = kErrStatusBadSettings, .picture = "WAN", .statusReads = 15},
        StatusCase{.name = "NoGatewayRouterSilent",
                   .up = {"--pc", "fixed", "--", "--gateway", "0.0.0.0"},
                   .setup = {kSilentRouter},
                   .code = kErrStatusNoSettings, .picture = "LAN", .statusReads = 15},
        StatusCase{.name = "GatewaySilent", .up = {"--pc", "fixed"}, .setup = {kSilentIsp},
                   .code = kErrStatusBadSettings, .picture = "WAN"},
        StatusCase{.name = "StaticDnsSilent",
                   .up = {"--pc", "fixed", "--", "--dns", "100.64.1.99, 100.64.1.53"},
                   .wanType = kWanStatic, .code = kErrStatusNoDns, .picture = "WAN"},
        StatusCase{.name = "DynamicDnsNeverPinged",
                   .up = {"--pc", "fixed", "--", "--dns", "100.64.1.99, 100.64.1.53"},
                   .dns = "100.64.1.99"},
        StatusCase{.name = "ProxyReachable", .up = {"--pc", "fixed"},
                   .proxy = "http://100.64.1.80:8080"},
        StatusCase{.name = "ProxyRefused", .up = {"--pc", "fixed"},
                   .proxy = "http://100.64.1.80:8099", .code = kErrStatusProxy,
                   .picture = "WAN"},
        StatusCase{.name = "ThirdFailureAtTheProxy", .up = {"--pc", "fixed"},
                   .proxy = "http://100.64.1.80:8099", .earlierFailures = 2,
                   .code = kErrStatusSupport, .picture = "WAN"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace labtest
