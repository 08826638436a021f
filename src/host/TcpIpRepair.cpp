#include "host/TcpIpRepair.h"

#include "base/RunStop.h"
#include "base/WaitPumping.h"
#include "host/linux/DirectTcpIp.h"
#include "host/linux/Netlink.h"
#include "host/linux/NetworkManager.h"
#include "host/linux/Networkd.h"
#include "state/WizardState.h"

#include <algorithm>

namespace quvo {
namespace {

constexpr std::uint32_t kLookAgainMs = 1000;

class NetworkManagerSettings : public TcpIpSettings {
public:
    NetworkManagerSettings(hostnet::NetworkManagerClient nm, QString device)
        : nm_(std::move(nm)), device_(std::move(device)) {}
    bool SetAdapterDhcp(const std::string&) override { return nm_.SetAutomaticIpv4(device_); }
    bool RestartAdapter(const std::string&) override { return nm_.Activate(device_); }
    void Undo(const std::string&) override { nm_.Undo(device_); }

private:
    hostnet::NetworkManagerClient nm_;
    QString device_;
};

class NetworkdSettings : public TcpIpSettings {
public:
    explicit NetworkdSettings(hostnet::NetworkdClient networkd) : networkd_(std::move(networkd)) {}
    bool SetAdapterDhcp(const std::string& name) override {
        return networkd_.SetAutomaticIpv4(name);
    }
    bool RestartAdapter(const std::string& name) override { return networkd_.Apply(name); }
    void Undo(const std::string& name) override { networkd_.Undo(name); }

private:
    hostnet::NetworkdClient networkd_;
};

class DirectSettings : public TcpIpSettings {
public:
    bool SetAdapterDhcp(const std::string& name) override { return direct_.ClearFixedIpv4(name); }
    bool RestartAdapter(const std::string& name) override { return direct_.RestartWithDhcp(name); }
    void Undo(const std::string& name) override { direct_.Undo(name); }

private:
    hostnet::DirectTcpIp direct_;
};

// The interface's first IPv4 address is there and was not one of its addresses before.
bool HasNewAddress(const std::string& name, const std::vector<std::string>& before) {
    hostnet::InterfaceFacts facts;
    return hostnet::ReadInterface(name, facts) && facts.hasIpv4 &&
           std::find(before.begin(), before.end(), facts.ipv4) == before.end();
}

} // namespace

std::unique_ptr<TcpIpSettings> SystemTcpIpSettings(const std::string& adapterName,
                                                   const QDBusConnection& bus) {
    hostnet::NetworkManagerClient nm(bus);
    QString device;
    switch (nm.Manages(adapterName, device)) {
    case hostnet::Management::Managed:
        return std::make_unique<NetworkManagerSettings>(std::move(nm), std::move(device));
    case hostnet::Management::Unknown:
        return nullptr;
    case hostnet::Management::None:
        break;
    }
    hostnet::NetworkdClient networkd(bus);
    switch (networkd.Manages(adapterName)) {
    case hostnet::Management::Managed:
        return std::make_unique<NetworkdSettings>(std::move(networkd));
    case hostnet::Management::Unknown:
        return nullptr;
    case hostnet::Management::None:
        break;
    }
    return std::make_unique<DirectSettings>();
}

bool RepairAdapter(TcpIpSettings& settings, const std::string& adapterName, std::uint16_t tries) {
    hostnet::InterfaceSnapshot before;
    if (RunStopped() || !before.Take(adapterName))
        return false; // a closed window starts no change
    if (settings.SetAdapterDhcp(adapterName) && settings.RestartAdapter(adapterName)) {
        // The service may still hold the old address for a moment after it accepted the
        // change, so only a new address counts. Once the window has closed the waits end at
        // once: a lease that is there is kept, else everything goes back.
        for (std::uint16_t i = 0; i < tries; ++i) {
            if (HasNewAddress(adapterName, before.Ipv4()))
                return true;
            if (RunStopped())
                break;
            WaitPumping(kLookAgainMs);
        }
        if (HasNewAddress(adapterName, before.Ipv4()))
            return true;
    }
    settings.Undo(adapterName);
    before.Restore();
    return false;
}

bool SwitchAdapterToDhcp(const std::function<void()>& repaintNow) {
    const WizardState& s = wizardState();
    if (!s.isNtFamily)
        return false;
    if (repaintNow)
        repaintNow();
    const std::string name = s.adapterName.str();
    const std::unique_ptr<TcpIpSettings> settings = SystemTcpIpSettings(name);
    return settings != nullptr && RepairAdapter(*settings, name);
}

} // namespace quvo
