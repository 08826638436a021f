// Automatic IPv4 addressing on an interface without a network configuration service: its
// fixed IPv4 settings are removed and the system's DHCP client is run on it.
#pragma once

#include "host/linux/DhcpClient.h"

#include <string>

namespace quvo::hostnet {

// Removes the interface's IPv4 addresses and its IPv4 default route. Changes nothing and
// gives false when the interface does not exist or no DHCP client could be run on it
// afterwards, so that a repair that cannot finish never leaves the PC without an address.
bool ClearFixedIpv4(const std::string& interfaceName, const DhcpClientSettings& dhcp);

// Takes the link down and up again and starts the DHCP client on it.
bool RestartWithDhcp(const std::string& interfaceName, const DhcpClientSettings& dhcp);

} // namespace quvo::hostnet
