// systemd-networkd: whether it manages an interface, and the switch of that interface to
// automatic IPv4 through networkd itself, so that the change lasts: a .network file of our
// own that networkd takes before the interface's current one (the current file's settings
// without its fixed IPv4 addresses, gateway and DNS servers, with DHCP for IPv4), then a
// reload and a reconfiguration of the link over networkd's D-Bus API. Undo removes the file
// again. Calls keep events flowing and give up after a time limit.
//
// Setting (environment variable):
//   QUVO_NETWORKD_DIR   the folder networkd reads as /etc/systemd/network (default that)
#pragma once

#include "host/linux/NetworkManager.h"

#include <QDBusConnection>
#include <optional>
#include <string>
#include <string_view>

namespace quvo::hostnet {

// The .network file that puts the interface on DHCP for IPv4: the original's text with its
// [Match] narrowed to this interface, no IPv4 Address=, Gateway= or DNS= in [Network], no
// IPv4 [Address] sections and no IPv4 default routes, and DHCP= for IPv4 (IPv6 DHCP kept
// when it was on). Everything else, IPv6 included, is kept as it stands.
std::string DhcpNetworkFile(std::string_view original, std::string_view interfaceName);

// The name of the repair's own file for an interface; networkd takes the first file in
// lexical order that matches, so it comes before the usual names.
std::string RepairNetworkFileName(std::string_view interfaceName);

class NetworkdClient {
public:
    explicit NetworkdClient(QDBusConnection bus = QDBusConnection::systemBus(),
                            int timeoutMs = 5000);

    // Managed when networkd runs on the bus, knows the interface by its index and manages it
    // (not "unmanaged"); Unknown when it runs but did not answer.
    Management Manages(const std::string& interfaceName);

    // Writes the repair's file for the interface (after checking that the folder can be
    // written and that the file will come first). Nothing is changed when false.
    bool SetAutomaticIpv4(const std::string& interfaceName);

    // Reloads networkd's files and reconfigures the link, which applies the change.
    bool Apply(const std::string& interfaceName);

    // Puts the folder back as it was (the repair's file removed, or its earlier text back)
    // and applies that.
    bool Undo(const std::string& interfaceName);

private:
    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QList<QVariant>& args = {}) const;
    std::string LocalPath(const std::string& networkdPath) const;

    QDBusConnection bus_;
    int timeoutMs_;
    std::string dir_;
    int index_ = 0;
    QString link_;                        // the link's object
    std::string current_;                 // the .network file networkd used for it (its own path)
    bool written_ = false;                // the repair's file was written
    std::optional<std::string> previous_; // its text before, when there was one
};

} // namespace quvo::hostnet
