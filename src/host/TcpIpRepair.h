// The TCP/IP repair offered when the PC has a fixed address that does not fit the router
// while a DHCP server answers: the adapter is switched to automatic IPv4 addressing with no
// fixed DNS servers and no fixed gateway, restarted, and given up to 20 s to get an address.
// It is all or nothing: when no new address comes, the adapter's settings, addresses and
// routes are put back as they were. Nothing of it reaches the user; the detection that runs
// next reports the outcome.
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
    // Checks everything the change needs first, then sets automatic addressing, no fixed DNS
    // servers and no fixed gateway. False when a check failed or the service refused.
    virtual bool SetAdapterDhcp(const std::string& adapterName) = 0;
    // Restarts the interface so that the settings take effect. False when that failed.
    virtual bool RestartAdapter(const std::string& adapterName) = 0;
    // Takes back whatever the two calls above did to the settings; safe to call when they
    // did nothing. The repair puts the interface's addresses and routes back itself.
    virtual void Undo(const std::string& adapterName) = 0;
};

// Whatever manages the interface: NetworkManager when it runs and manages it, else
// systemd-networkd when it does, else the direct way (the interface's addresses and default
// route flushed, the link taken down and up, and the system's DHCP client run on it). Both
// services are looked for on `bus`. Nothing (a null pointer) when a service runs but does not
// answer, since then no one can tell who may change the interface.
std::unique_ptr<TcpIpSettings>
SystemTcpIpSettings(const std::string& adapterName,
                    const QDBusConnection& bus = QDBusConnection::systemBus());

// Records the interface's addresses and routes; then SetAdapterDhcp, RestartAdapter and up to
// `tries` looks at the interface 1 s apart until its first IPv4 address is a new one. True
// then. Otherwise (a step failed, no new address in time, or the run stopped first) the
// settings are taken back and the recorded addresses and routes put back, and it is false.
// Once the run has stopped (the window closed) it starts nothing.
bool RepairAdapter(TcpIpSettings& settings, const std::string& adapterName,
                   std::uint16_t tries = 20);

// The repair of WizardState's `adapterName`, on the current family only (nothing happens
// on the older one). `repaintNow` draws the main window before the work starts.
bool SwitchAdapterToDhcp(const std::function<void()>& repaintNow = {});

} // namespace quvo
