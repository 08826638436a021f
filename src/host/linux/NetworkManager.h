// NetworkManager over D-Bus: whether it manages an interface, the change of that interface's
// connection profile to automatic IPv4, its re-activation, the way back when the change
// must be undone, and the DHCP server it recorded. Every call keeps events flowing while it
// waits and gives up after a time limit. The product talks to the system bus; any bus
// connection can be given.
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

// Whether a service manages an interface; Unknown when it runs but did not answer, so that
// nobody else may touch the interface either.
enum class Management { None, Managed, Unknown };

class NetworkManagerClient {
public:
    explicit NetworkManagerClient(QDBusConnection bus = QDBusConnection::systemBus(),
                                  int timeoutMs = 5000);

    // Managed when NetworkManager runs on the bus and manages the interface; `device` is
    // then its device object. The device is matched by what NetworkManager's API offers:
    // its interface name and hardware address, which must be this interface's as netlink
    // sees it (a NetworkManager of another network namespace knows other interfaces, which
    // can carry the same name).
    Management Manages(const std::string& interfaceName, QString& device) const;

    // The device object when Manages says Managed, else empty.
    QString ManagedDevice(const std::string& interfaceName) const;

    // Sets the device's profile (the active one, else the first available one; one that
    // NetworkManager made up for an interface set by hand does not count) to automatic IPv4
    // and saves it. Without such a profile there is nothing to change and Activate adds a new
    // automatic one. False when NetworkManager refused or did not answer.
    bool SetAutomaticIpv4(const QString& device);

    // Activates the profile on the device again, which applies the change.
    bool Activate(const QString& device);

    // Takes back what SetAutomaticIpv4 and Activate did: the profile's old settings are
    // saved and activated again, or the added profile is deleted, and waits (up to the time
    // limit) until NetworkManager has done so. False when something could not be taken back.
    bool Undo(const QString& device);

    // The DHCP server of the interface's current lease, when NetworkManager manages it.
    std::string DhcpServer(const std::string& interfaceName) const;

private:
    QVariant Property(const QString& path, const QString& interface, const QString& name) const;
    QDBusMessage Call(const QDBusMessage& call) const;
    QString ProfileOf(const QString& device) const;
    bool WaitForDevice(const QString& device, bool activated) const;

    QDBusConnection bus_;
    int timeoutMs_;
    QString profile_;      // the profile that SetAutomaticIpv4 changed; empty when none
    NmSettings original_;  // its settings before the change
    bool changed_ = false; // the profile was saved with automatic IPv4
    QString added_;        // the profile that Activate added, when there was none
};

} // namespace quvo::hostnet
