// The driver behind a network interface, as the kernel's ethtool interface names it.
#pragma once

#include <string>

namespace quvo::hostnet {

// The driver's name ("e1000e", "iwlwifi", "veth"), or empty when the interface has none or
// does not say. Asks in the network namespace of the calling thread.
std::string DriverName(const std::string& interfaceName);

} // namespace quvo::hostnet
