// The system's network interfaces as rtnetlink reports them (through libnl-route-3), and the
// few changes the TCP/IP repair makes to one interface. Thin wrappers: no policy here. Every
// call works in the network namespace of the calling thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quvo::hostnet {

struct InterfaceFacts {
    int index = 0;
    std::string name;
    bool up = false;       // IFF_UP: administratively up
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

// True for an interface that is made in software to join or carry other networks (a
// bridge, a tunnel, a VPN or overlay link, a dummy), which is never the cable to a router.
// A veth pair is a cable between namespaces and stays an adapter.
bool IsSoftwareBridgeOrTunnel(const InterfaceFacts& facts);

// The facts of the named interface; false when it does not exist or netlink failed.
bool ReadInterface(const std::string& name, InterfaceFacts& out);

// Every IPv4 address of the interface, dotted quads, in the kernel's order.
std::vector<std::string> Ipv4Addresses(const std::string& name);

// What the repair may change on one interface, recorded so that it can be put back: whether
// the link was up, its IPv4 addresses (with their lifetimes) and the IPv4 routes through
// it, and its fixed and link-local IPv6 addresses, fixed IPv6 routes and the way the kernel
// makes its IPv6 link-local address, which taking the link down (or a service letting it
// go) removes too.
class InterfaceSnapshot {
public:
    InterfaceSnapshot();
    ~InterfaceSnapshot();
    InterfaceSnapshot(const InterfaceSnapshot&) = delete;
    InterfaceSnapshot& operator=(const InterfaceSnapshot&) = delete;

    // Records the interface; false when it does not exist or netlink failed.
    bool Take(const std::string& name);
    // Puts everything recorded back that is missing (the link up again when it was up).
    // False when something could not be put back.
    bool Restore() const;
    // Puts back only the IPv6 part, after a restart that kept IPv4's new settings.
    bool RestoreIpv6() const;
    const std::string& Name() const { return name_; }
    const std::vector<std::string>& Ipv4() const { return ipv4_; }

private:
    bool Put(bool ipv4) const;
    struct Objects;
    std::string name_;
    bool up_ = false;
    int addrGenMode_ = -1; // IFLA_INET6_ADDR_GEN_MODE, -1 when unknown
    std::vector<std::string> ipv4_;
    std::unique_ptr<Objects> objects_;
};

// The index of the named interface, or 0 when there is none.
int InterfaceIndex(const std::string& name);

// Removes every IPv4 address of the interface and every IPv4 default route through it.
bool FlushIpv4(const std::string& name);

// Sets the interface administratively up or down.
bool SetLinkUp(const std::string& name, bool up);

} // namespace quvo::hostnet
