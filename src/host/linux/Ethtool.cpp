/*
 * Asks the kernel for an interface's driver name with the SIOCETHTOOL ioctl and ETHTOOL_GDRVINFO,
 * using a datagram socket opened and closed for this one request.
 */
#include "host/linux/Ethtool.h"

#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quvo::hostnet {

std::string DriverName(const std::string& interfaceName) {
    // The size check leaves room for the NUL in ifr_name, which the zeroed ifreq already supplies.
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ)
        return {};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    std::memcpy(request.ifr_name, interfaceName.c_str(), interfaceName.size());
    request.ifr_data = reinterpret_cast<char*>(&info);
    const bool ok = ::ioctl(fd, SIOCETHTOOL, &request) == 0;
    ::close(fd);
    if (!ok)
        return {};
    // strnlen bounds the copy in case the driver field fills its buffer with no NUL.
    return std::string(info.driver, strnlen(info.driver, sizeof info.driver));
}

} // namespace quvo::hostnet
