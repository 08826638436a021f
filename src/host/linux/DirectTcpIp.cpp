#include "host/linux/DirectTcpIp.h"

#include "host/linux/Privileges.h"
#include "host/linux/PumpingPause.h"

namespace quvo::hostnet {
namespace {

// A client that cannot work (no socket, no privilege) ends within this time.
constexpr int kClientStartMs = 500;

} // namespace

DirectTcpIp::DirectTcpIp(DhcpClientSettings dhcp) : dhcp_(std::move(dhcp)) {}

bool DirectTcpIp::CanRepair(const std::string& interfaceName) const {
    return InterfaceIndex(interfaceName) != 0 && CanChangeInterfaces() &&
           DhcpClientReady(dhcp_, interfaceName);
}

bool DirectTcpIp::ClearFixedIpv4(const std::string& interfaceName) {
    if (!CanRepair(interfaceName) || !before_.Take(interfaceName))
        return false;
    return FlushIpv4(interfaceName);
}

bool DirectTcpIp::RestartWithDhcp(const std::string& interfaceName) {
    if (!SetLinkUp(interfaceName, false) || !SetLinkUp(interfaceName, true))
        return false;
    before_.RestoreIpv6();
    client_ = StartDhcpClient(dhcp_, interfaceName);
    if (client_ == 0)
        return false;
    // Started is not running: a client without the privileges it needs ends at once.
    PausePumping(kClientStartMs);
    return ClientRunning(client_);
}

void DirectTcpIp::Undo(const std::string& interfaceName) {
    if (client_ == 0)
        return;
    StopDhcpClient(dhcp_, interfaceName);
    client_ = 0;
    FlushIpv4(interfaceName);
}

} // namespace quvo::hostnet
