// Automatic IPv4 addressing on an interface that no network configuration service manages:
// its IPv4 addresses and default route are removed, the link is taken down and up, and the
// system's DHCP client is run on it. The change lasts until the next reboot (nothing is
// written to the system's configuration).
#pragma once

#include "host/linux/DhcpClient.h"
#include "host/linux/Netlink.h"

#include <string>

namespace quvo::hostnet {

class DirectTcpIp {
public:
    explicit DirectTcpIp(DhcpClientSettings dhcp = DhcpClientSettingsFromEnvironment());

    // True when everything the change needs is there: the interface, the privilege to change
    // it, a DHCP client, its state folder and the capabilities it must be given.
    bool CanRepair(const std::string& interfaceName) const;

    // Checks as CanRepair does, then removes the interface's IPv4 addresses and its IPv4
    // default routes. Changes nothing and gives false when a check fails.
    bool ClearFixedIpv4(const std::string& interfaceName);

    // Takes the link down and up again (its fixed IPv6 addresses and routes, which that
    // removes, are put back), starts the DHCP client on it and makes sure that it runs.
    bool RestartWithDhcp(const std::string& interfaceName);

    // Stops the client it started and removes what that client set on the interface, so
    // that the addresses recorded before can be put back.
    void Undo(const std::string& interfaceName);

private:
    DhcpClientSettings dhcp_;
    InterfaceSnapshot before_;
    int client_ = 0;
};

} // namespace quvo::hostnet
