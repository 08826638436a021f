#include "host/TcpIpRepair.h"

#include "host/MyIPConfig.h"
#include "host/linux/DirectTcpIp.h"
#include "host/linux/NetworkManager.h"
#include "state/WizardState.h"

namespace quvo {
namespace {

class NetworkManagerSettings : public TcpIpSettings {
public:
    NetworkManagerSettings(const QDBusConnection& bus, QString device)
        : nm_(bus), device_(std::move(device)) {}
    bool SetAdapterDhcp(const std::string&) override { return nm_.SetAutomaticIpv4(device_); }
    bool RestartAdapter(const std::string&) override { return nm_.Activate(device_); }

private:
    hostnet::NetworkManagerClient nm_;
    QString device_;
};

class DirectSettings : public TcpIpSettings {
public:
    bool SetAdapterDhcp(const std::string& name) override {
        return hostnet::ClearFixedIpv4(name, dhcp_);
    }
    bool RestartAdapter(const std::string& name) override {
        return hostnet::RestartWithDhcp(name, dhcp_);
    }

private:
    hostnet::DhcpClientSettings dhcp_ = hostnet::DhcpClientSettingsFromEnvironment();
};

} // namespace

std::unique_ptr<TcpIpSettings> SystemTcpIpSettings(const std::string& adapterName,
                                                   const QDBusConnection& bus) {
    QString device = hostnet::NetworkManagerClient(bus).ManagedDevice(adapterName);
    if (!device.isEmpty())
        return std::make_unique<NetworkManagerSettings>(bus, std::move(device));
    return std::make_unique<DirectSettings>();
}

bool RepairAdapter(TcpIpSettings& settings, const std::string& adapterName, std::uint16_t tries) {
    if (!settings.SetAdapterDhcp(adapterName))
        return false;
    if (!settings.RestartAdapter(adapterName))
        return false;
    CMyIPConfig config;
    return config.WaitForAddress(tries);
}

bool SwitchAdapterToDhcp(const std::function<void()>& repaintNow) {
    const WizardState& s = wizardState();
    if (!s.isNtFamily)
        return false;
    if (repaintNow)
        repaintNow();
    const std::string name = s.adapterName.str();
    return RepairAdapter(*SystemTcpIpSettings(name), name);
}

} // namespace quvo
