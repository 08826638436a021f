#include "host/linux/DirectTcpIp.h"

#include "host/linux/Netlink.h"

namespace quvo::hostnet {

bool ClearFixedIpv4(const std::string& interfaceName, const DhcpClientSettings& dhcp) {
    if (InterfaceIndex(interfaceName) == 0 || !DhcpClientCommand(dhcp, interfaceName))
        return false;
    return FlushIpv4(interfaceName);
}

bool RestartWithDhcp(const std::string& interfaceName, const DhcpClientSettings& dhcp) {
    if (!SetLinkUp(interfaceName, false) || !SetLinkUp(interfaceName, true))
        return false;
    return StartDhcpClient(dhcp, interfaceName);
}

} // namespace quvo::hostnet
