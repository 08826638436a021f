// The system's network interfaces as rtnetlink reports them (through libnl-route-3), and the
// few changes the TCP/IP repair makes to one interface. Thin wrappers: no policy here. Every
// call works in the network namespace of the calling thread.
#pragma once

#include <string>
#include <vector>

namespace quvo::hostnet {

struct InterfaceFacts {
    int index = 0;
    std::string name;
    bool carrier = false;  // IFF_LOWER_UP: the link reports a carrier
    std::string kind;      // link kind of a virtual interface ("veth", "dummy"), else empty
    std::string linkType;  // link-layer type ("ether", ...)
    std::string hwAddress; // "aa:bb:cc:dd:ee:ff", empty when the link has none
    bool hasIpv4 = false;
    std::string ipv4;           // the first IPv4 address the kernel lists, dotted quad
    bool ipv4Permanent = false; // IFA_F_PERMANENT: no lifetime, so not from a lease
    std::string gateway;        // gateway of the IPv4 default route through it (lowest metric)
};

// The interfaces in index order without loopback. False when netlink could not be asked.
bool ReadInterfaces(std::vector<InterfaceFacts>& out);

// The index of the named interface, or 0 when there is none.
int InterfaceIndex(const std::string& name);

// Removes every IPv4 address of the interface and every IPv4 default route through it.
bool FlushIpv4(const std::string& name);

// Sets the interface administratively up or down.
bool SetLinkUp(const std::string& name, bool up);

} // namespace quvo::hostnet
