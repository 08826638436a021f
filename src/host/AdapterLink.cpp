/*
 * Returns the carrier of the first interface that is not a software bridge or tunnel; a failed
 * read or no such interface gives false.
 */
#include "host/AdapterLink.h"

#include "host/linux/Netlink.h"

#include <vector>

namespace quvo {

bool CheckAdapterLink() {
    std::vector<hostnet::InterfaceFacts> interfaces;
    if (!hostnet::ReadInterfaces(interfaces))
        return false;
    for (const hostnet::InterfaceFacts& f : interfaces)
        if (!hostnet::IsSoftwareBridgeOrTunnel(f))
            return f.carrier;
    return false;
}

} // namespace quvo
