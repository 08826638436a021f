// A lab fixture for the TCP/IP repair: the PC's addresses and routes as one text to compare
// before and after, a scratch folder of the test, and a real network configuration service
// (NetworkManager or systemd-networkd, through lab/quvo-netservice) on a private bus in the
// PC's namespace.
#pragma once

#include "adapter_lab.h"
#include "state/WizardState.h"

#include <QDBusConnection>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quvo::testing {

class RepairLab : public AdapterLab {
protected:
    void SetUp() override {
        AdapterLab::SetUp();
        if (IsSkipped())
            return;
        // Every test starts without lease or pid files of an earlier one.
        const char* state = std::getenv("QUVO_DHCP_STATE_DIR");
        ASSERT_NE(state, nullptr);
        std::filesystem::remove_all(state);
        char pattern[] = "/tmp/quvo-repair-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch_ = pattern;
        saved_ = wizardState();
    }

    void TearDown() override {
        if (!service_.empty()) {
            QDBusConnection::disconnectFromBus(QStringLiteral("repair-service"));
            labtest::RunCommand({QUVO_LAB_NETSERVICE, "stop", service_});
        }
        AdapterLab::TearDown(); // the lab's teardown ends the clients left in it
        for (const char* name : {"QUVO_DHCP_CLIENT", "QUVO_DHCLIENT", "QUVO_NETWORKD_DIR"})
            unsetenv(name);
        if (!scratch_.empty())
            std::filesystem::remove_all(scratch_);
        wizardState() = saved_;
    }

    // Everything the repair may change on the PC, as `ip` prints it: eth0's addresses (both
    // families; lifetimes and the passing "tentative" of a new IPv6 address left out) and
    // every IPv4 route.
    std::string PcState() {
        std::string state = Output("pc", {"ip", "-o", "addr", "show", "dev", "eth0"}) +
                            Output("pc", {"ip", "-4", "route", "show", "table", "all"});
        std::string kept;
        std::istringstream lines(state);
        for (std::string line; std::getline(lines, line);) {
            line = line.substr(0, line.find("valid_lft"));
            if (const auto t = line.find(" tentative"); t != std::string::npos)
                line.erase(t, 10);
            kept += line + "\n";
        }
        return kept;
    }

    // Starts "networkmanager" or "networkd" in the PC namespace, with the files that
    // `configure` put into the service's folder (NetworkManager's profiles in
    // etc/system-connections, networkd's files in etc/network), and connects to its bus.
    template <typename Configure> bool StartService(const std::string& which, Configure configure) {
        // networkd drops to a user of its own, which must reach its bus and files.
        std::filesystem::permissions(scratch_, std::filesystem::perms::owner_all |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_exec);
        service_ = scratch_ + "/" + which;
        std::filesystem::create_directories(service_ + "/etc/system-connections");
        std::filesystem::create_directories(service_ + "/etc/network");
        configure(service_);
        const labtest::CommandResult r =
            labtest::RunCommand({QUVO_LAB_NETSERVICE, "start", lab().name(), which, service_});
        if (r.status != 0) {
            ADD_FAILURE() << r.output;
            return false;
        }
        if (which == "networkd")
            setenv("QUVO_NETWORKD_DIR", (service_ + "/etc/network").c_str(), 1);
        bus_ = QDBusConnection::connectToBus("unix:path=" + QString::fromStdString(service_) +
                                                 "/bus.sock",
                                             QStringLiteral("repair-service"));
        return bus_.isConnected();
    }

    static void WriteFile(const std::string& path, const std::string& text, int mode = 0600) {
        std::ofstream(path) << text;
        std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
    }

    // A command line tool of the service, pointed at its bus.
    std::string ServiceTool(std::vector<std::string> command) {
        std::vector<std::string> args = {"env", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + service_ +
                                                    "/bus.sock"};
        args.insert(args.end(), command.begin(), command.end());
        return Output("pc", args);
    }

    std::string scratch_;
    std::string service_;
    QDBusConnection bus_{QString()};
    WizardState saved_;
};

} // namespace quvo::testing
