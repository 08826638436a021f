#include "host/AdapterLink.h"

#include "host/linux/Netlink.h"

#include <vector>

namespace quvo {

bool CheckAdapterLink() {
    std::vector<hostnet::InterfaceFacts> interfaces;
    if (!hostnet::ReadInterfaces(interfaces) || interfaces.empty())
        return false;
    return interfaces.front().carrier;
}

} // namespace quvo
