// The DHCP client's lease reader and the choice of the client the repair runs.
#include "host/linux/DhcpClient.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace quvo::hostnet {
namespace {

// Each lease block below exercises one rule of the cases in the next test. Two eth0 blocks hold
// the same address with different servers. A lease6 block carries an IPv4 address that must still
// be skipped. The last option line has one extra space of indentation, so the reader cannot depend
// on exact indentation.
const char* kLeases = R"(lease {
  interface "eth0";
  fixed-address 192.168.0.150;
  option subnet-mask 255.255.255.0;
  option dhcp-server-identifier 192.168.0.1;
  renew 4 2024/01/04 10:00:00;
}
lease {
  interface "eth0";
  fixed-address 192.168.0.150;
  option dhcp-server-identifier 192.168.0.254;
}
lease {
  interface "wlan0";
  fixed-address 10.1.1.20;
  option dhcp-server-identifier 10.1.1.1;
}
lease6 {
  interface "eth0";
  fixed-address 192.168.0.151;
  option dhcp-server-identifier 192.168.0.9;
}
lease {
  interface "eth0";
  fixed-address 192.168.0.152;
   option dhcp-server-identifier 192.168.0.1;
}
)";

// Each row gives the lease text, the interface and the address, and expects that lease's server
// identifier. It expects "" when no complete IPv4 lease of that interface and address names a
// well-formed server.
TEST(DhcpServerFromLeases, TakesTheLastLeaseOfThisInterfaceAndAddress) {
    struct Case {
        const char* text;
        const char* interfaceName;
        const char* address;
        const char* server;
    };
    // The last two rows show how bad input fails: a block with no closing brace gives "", and so
    // does a server identifier with five parts.
    const Case cases[] = {
        {kLeases, "eth0", "192.168.0.150", "192.168.0.254"}, // the later lease wins
        {kLeases, "wlan0", "10.1.1.20", "10.1.1.1"},
        {kLeases, "eth0", "10.1.1.20", ""},     // the address belongs to another interface
        {kLeases, "eth0", "192.168.0.151", ""}, // only IPv4 leases count
        {kLeases, "eth0", "192.168.0.152", "192.168.0.1"},
        {kLeases, "eth1", "192.168.0.150", ""},
        {"", "eth0", "192.168.0.150", ""},
        {"lease { interface \"eth0\"; fixed-address 192.168.0.150;", "eth0", "192.168.0.150", ""},
        {"lease { interface \"eth0\"; fixed-address 1.2.3.4; option dhcp-server-identifier "
         "1.2.3.4.5; }",
         "eth0", "1.2.3.4", ""}, // not an address
    };
    // Streaming the interface and address into the failure message shows which row failed, since
    // every row shares the same text.
    for (const Case& c : cases)
        EXPECT_EQ(DhcpServerFromLeases(c.text, c.interfaceName, c.address), c.server)
            << c.interfaceName << " " << c.address;
}

// Each test gets its own folder under /tmp, and TearDown removes it with everything in it.
class DhcpClientChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so afterwards `pattern` holds the created path.
        // The ASSERT ends SetUp before dir_ is set if that fails.
        char pattern[] = "/tmp/quvo-dhcp-choice-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes a one-line shell script. With `executable`, the owner gets rwx; otherwise the owner
    // gets read only. That lets the cases tell a program that is present but not runnable from one
    // that can be used.
    std::string File(const std::string& name, bool executable) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                      : std::filesystem::perms::owner_read);
        return path;
    }

    std::string dir_;
};

TEST_F(DhcpClientChoiceTest, PrefersDhclientAndFallsBackToUdhcpcWithAScript) {
    const std::string dhclient = File("dhclient", true);
    const std::string busybox = File("busybox", true);
    const std::string script = File("default.script", false);
    const std::string notExecutable = File("plain", false);
    const std::string missing = dir_ + "/missing";
    // `state` is only used to build the expected pid and lease paths; this test never creates it.
    const std::string state = dir_ + "/state";

    struct Case {
        DhcpClientChoice choice;
        std::string dhclient;
        std::string udhcpc;
        std::string udhcpcScript;
        std::string interfaceName;
        // DhcpClientCommand's nullopt is mapped to an empty vector through value_or at the check
        // below.
        std::vector<std::string> expected; // empty: no client
    };
    // The dhclient line puts its pid and lease files under stateDir, named after the interface. It
    // uses dhclientScript from the settings and ends with the interface name.
    const std::vector<std::string> dhclientLine = {dhclient,
                                                   "-4",
                                                   "-d",
                                                   "-pf",
                                                   state + "/dhclient.eth0.pid",
                                                   "-lf",
                                                   state + "/dhclient.eth0.leases",
                                                   "-sf",
                                                   "/lab/script",
                                                   "eth0"};
    // udhcpc runs as a busybox applet, so the applet name is the first argument. The script is the
    // udhcpc script that was found, and the retry and timeout numbers are fixed.
    const std::vector<std::string> udhcpcLine = {
        busybox, "udhcpc", "-f", "-i", "eth0", "-p", state + "/udhcpc.eth0.pid", "-s", script,
        "-t",    "5",      "-T", "2",  "-A",   "3"};
    // Auto falls back to udhcpc when dhclient is missing or not executable. Udhcpc wins even when
    // dhclient exists. udhcpc with a missing script gives no client, and an explicit Dhclient
    // choice with a missing program does not fall back. An interface name with path parts, or an
    // empty one, gives no client, because the name goes into file paths.
    const Case cases[] = {
        {DhcpClientChoice::Auto, dhclient, busybox, script, "eth0", dhclientLine},
        {DhcpClientChoice::Auto, missing, busybox, script, "eth0", udhcpcLine},
        {DhcpClientChoice::Auto, notExecutable, busybox, script, "eth0", udhcpcLine},
        {DhcpClientChoice::Udhcpc, dhclient, busybox, script, "eth0", udhcpcLine},
        {DhcpClientChoice::Auto, missing, busybox, missing, "eth0", {}}, // udhcpc needs a script
        {DhcpClientChoice::Dhclient, missing, busybox, script, "eth0", {}},
        {DhcpClientChoice::Auto, dhclient, busybox, script, "../../etc", {}},
        {DhcpClientChoice::Auto, dhclient, busybox, script, "", {}},
    };
    for (const Case& c : cases) {
        DhcpClientSettings s;
        s.choice = c.choice;
        // Each program and script list holds a single candidate, so each row decides the outcome
        // by that one file alone.
        s.dhclientPrograms = {c.dhclient};
        s.dhclientScript = "/lab/script";
        s.udhcpcPrograms = {c.udhcpc};
        s.udhcpcScripts = {c.udhcpcScript};
        s.stateDir = state;
        const auto command = DhcpClientCommand(s, c.interfaceName);
        EXPECT_EQ(command.value_or(std::vector<std::string>{}), c.expected)
            << c.dhclient << " " << c.udhcpcScript << " " << c.interfaceName;
    }
}

TEST(DhcpClientSettings, ReadsTheEnvironmentAndIgnoresRelativePaths) {
    const char* names[] = {"QUVO_DHCP_CLIENT", "QUVO_DHCLIENT", "QUVO_UDHCPC",
                           "QUVO_DHCP_STATE_DIR"};
    // Saves the four variables so they can be restored after reading. QUVO_DHCP_STATE_DIR, set by
    // main, must then still point at this run's folder for later tests.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names)
        saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                          : std::nullopt);
    setenv("QUVO_DHCP_CLIENT", "udhcpc", 1);
    // A relative path, so it is ignored, and the dhclient list keeps its two defaults. The
    // absolute busybox path instead replaces the udhcpc list.
    setenv("QUVO_DHCLIENT", "bin/dhclient", 1);
    setenv("QUVO_UDHCPC", "/opt/busybox", 1);
    setenv("QUVO_DHCP_STATE_DIR", "/var/tmp/q", 1);
    const DhcpClientSettings s = DhcpClientSettingsFromEnvironment();
    // Restores the variables before any check, so the process environment is back to its old state
    // whatever the checks find.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
    EXPECT_EQ(s.choice, DhcpClientChoice::Udhcpc);
    EXPECT_EQ(s.dhclientPrograms,
              (std::vector<std::string>{"/usr/sbin/dhclient", "/sbin/dhclient"}));
    EXPECT_EQ(s.udhcpcPrograms, std::vector<std::string>{"/opt/busybox"});
    EXPECT_EQ(s.stateDir, "/var/tmp/q");
}

} // namespace
} // namespace quvo::hostnet
