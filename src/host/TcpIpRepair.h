// The TCP/IP repair offered when the PC has a fixed address that does not fit the router
// while a DHCP server answers: the adapter is switched to automatic IPv4 addressing with no
// fixed DNS servers and no fixed gateway, restarted, and given up to 20 s to get an address.
// Nothing of it reaches the user; the detection that runs next reports the outcome.
#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quvo {

// The system service that holds an interface's TCP/IP settings.
class TcpIpSettings {
public:
    virtual ~TcpIpSettings() = default;
    // Automatic addressing, no fixed DNS servers, no fixed gateway. False when refused.
    virtual bool SetAdapterDhcp(const std::string& adapterName) = 0;
    // Restarts the interface so that the settings take effect. False when that failed.
    virtual bool RestartAdapter(const std::string& adapterName) = 0;
};

// NetworkManager's when it runs and manages the interface, else the direct one: the
// interface's addresses and default route flushed, the link taken down and up, and the
// system's DHCP client run on it. NetworkManager is looked for on `bus`.
std::unique_ptr<TcpIpSettings>
SystemTcpIpSettings(const std::string& adapterName,
                    const QDBusConnection& bus = QDBusConnection::systemBus());

// SetAdapterDhcp, then RestartAdapter, then up to `tries` lookups 1 s apart until an adapter
// has an address; each step runs only when the one before succeeded. True when an address
// was seen.
bool RepairAdapter(TcpIpSettings& settings, const std::string& adapterName,
                   std::uint16_t tries = 20);

// The repair of WizardState's `adapterName`, on the current family only (nothing happens
// on the older one). `repaintNow` draws the main window before the work starts.
bool SwitchAdapterToDhcp(const std::function<void()>& repaintNow = {});

} // namespace quvo
