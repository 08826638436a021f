// Which network adapter of this PC is in use, and its IPv4 address, default gateway, DHCP
// state, DHCP server, system name and description. The adapter is the first interface in
// the system's order (by index) that can be the cable to a router and whose first IPv4
// address is set. Loopback, interfaces without a carrier, and software bridges and tunnels
// (bridge, tun, wireguard, vxlan, ...) are left out; a veth pair counts as a cable. Each
// user keeps its own record for one operation.
#pragma once

#include "base/FixedText.h"

#include <cstdint>

namespace quvo {

class CMyIPConfig {
public:
    // 1 when the address was obtained by DHCP: it has a finite lifetime, as a lease gives it.
    std::uint8_t dhcpEnabled = 0;
    FixedText<40> name;         // the interface name, by which the repair finds it
    FixedText<100> description; // the driver (or the link kind or type)
    FixedText<17> address;      // first IPv4 address, "0.0.0.0" when none
    FixedText<17> gateway;      // gateway of the default route through it, "0.0.0.0" when none
    FixedText<17> dhcpServer;   // where the system recorded it, else empty

    // Reads the interfaces and walks them in order, each overwriting the record, until one
    // has an address. True when one had; false also when the interfaces could not be read
    // or none can be an adapter (then the record stays as it was).
    bool LookupAdapter();

    // Up to `tries` lookups with a 1000 ms pumping wait after each failed one. On success
    // `out` holds the address, 4 bytes first octet first; otherwise its first byte is 0.
    bool FindPcAddress(std::uint16_t tries, std::uint8_t out[4]);

    // The same retries without the address.
    bool WaitForAddress(std::uint16_t tries);

    // Copies `name` into a text field of the same size.
    void CopyName(FixedText<40>& out) const;

    // `gateway` of the last lookup as 4 bytes, first octet first.
    void GetGateway(std::uint8_t out[4]) const;
};

} // namespace quvo
