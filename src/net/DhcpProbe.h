// The DHCP probe: does a DHCP server answer on the PC's network? One DHCPDISCOVER (RFC 2131)
// is broadcast to UDP port 67 by the adapter in use, and any datagram that reaches UDP port 68
// within 2 s counts as a server's answer; its content is not examined.
//
// Binding port 68 needs root or cap_net_bind_service. Without that right the listener does not
// open and the probe ends false at once, which the caller reads as "no server answered".
#pragma once

#include "net/DatagramSocket.h"

#include <array>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <utility>

namespace quvo {

// Size of the DHCPDISCOVER the probe sends.
inline constexpr std::size_t kDhcpDiscoverSize = 300;

// Listens on one UDP port, all local addresses, for one datagram.
class CUDPListener {
public:
    static constexpr std::size_t kBufferSize = 1024;
    static constexpr int kReceiveWaitMs = 2000;

    CUDPListener() = default;
    ~CUDPListener();
    CUDPListener(const CUDPListener&) = delete;
    CUDPListener& operator=(const CUDPListener&) = delete;

    // The adapter whose traffic counts; without one any interface's does. A name that does
    // not fit an interface name makes Open fail.
    void SetInterface(std::string name) { interfaceName_ = std::move(name); }
    // True when a socket is bound to the port on all local addresses, tied to the adapter
    // (if one is set) and may receive broadcasts. The port may be shared with other sockets
    // that allow it (SO_REUSEADDR).
    bool Open(std::uint16_t port);
    // True when a datagram of at least one byte arrived within 2 s.
    bool Receive();
    void Close();

    bool isOpen() const { return sock_ != udp::kNoSocket; }

private:
    std::array<std::uint8_t, kBufferSize> receiveBuffer_{};
    udp::SocketHandle sock_ = udp::kNoSocket;
    sockaddr_in from_{};
    std::string interfaceName_;
};

// Broadcasts one DHCPDISCOVER by the adapter named interfaceName and listens on port 68 of
// that adapter for 2 s. True when any datagram of at least one byte arrived there; DHCP
// traffic on another interface does not count.
bool ProbeDhcpServer(const std::string& interfaceName);

} // namespace quvo
