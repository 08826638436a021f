// NetworkManager over D-Bus: whether it manages an interface, the change of that interface's
// connection profile to automatic IPv4 and its re-activation, and the DHCP server it
// recorded. The product talks to the system bus; any bus connection can be given.
#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <string>

namespace quvo::hostnet {

// A connection profile as NetworkManager sends it: settings by section ("ipv4", ...).
using NmSettings = QMap<QString, QVariantMap>;

// The profile with automatic IPv4 addressing and no fixed addresses, gateway or DNS servers;
// everything else as it was.
NmSettings AutomaticIpv4(NmSettings settings);

class NetworkManagerClient {
public:
    explicit NetworkManagerClient(QDBusConnection bus = QDBusConnection::systemBus());

    // The device object of the interface when NetworkManager runs on the bus and manages it,
    // else empty. The device must have this interface's index and hardware address: a
    // NetworkManager that serves another network namespace knows other interfaces, which can
    // carry the same name and index.
    QString ManagedDevice(const std::string& interfaceName) const;

    // Sets the device's profile (the active one, else the first available one) to automatic
    // IPv4 and saves it. Without any profile there is nothing to change and Activate makes a
    // new automatic one.
    bool SetAutomaticIpv4(const QString& device);

    // Activates the profile on the device again, which applies the change.
    bool Activate(const QString& device);

    // The DHCP server of the interface's current lease, when NetworkManager manages it.
    std::string DhcpServer(const std::string& interfaceName) const;

private:
    QVariant Property(const QString& path, const QString& interface, const QString& name) const;
    QString ProfileOf(const QString& device) const;

    QDBusConnection bus_;
    QString profile_; // the profile that SetAutomaticIpv4 changed; empty when there was none
};

} // namespace quvo::hostnet
