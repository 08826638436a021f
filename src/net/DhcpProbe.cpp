#include "net/DhcpProbe.h"

#include "net/UDPClient.h"

#include <algorithm>
#include <iterator>
#include <sys/socket.h>

namespace quvo {
namespace {

// DHCPDISCOVER fields (RFC 2131 names, offsets in the message). Everything not set is 0:
// secs, flags (broadcast bit clear), the four addresses, chaddr (no hardware address at
// all), sname and file.
constexpr std::size_t kOp = 0, kHtype = 1, kHlen = 2, kXid = 4, kMagicCookie = 236, kOptions = 240;
constexpr std::uint8_t kBootRequest = 1, kEthernet = 1, kEthernetAddressLength = 6;
constexpr std::uint8_t kProbeXid[] = {0x02, 0x93, 0x02, 0x93}; // the same in every probe
constexpr std::uint8_t kCookie[] = {99, 130, 83, 99};
// Option 53 (DHCP Message Type) = 1 (DHCPDISCOVER), then End; no other option.
constexpr std::uint8_t kDiscoverOptions[] = {53, 1, 1, 255};

constexpr std::uint16_t kServerPort = 67;
constexpr std::uint16_t kClientPort = 68;

} // namespace

void CUDPClient::BuildDhcpDiscover() {
    std::array<std::uint8_t, kDhcpDiscoverSize> message{};
    message[kOp] = kBootRequest;
    message[kHtype] = kEthernet;
    message[kHlen] = kEthernetAddressLength;
    std::copy(std::begin(kProbeXid), std::end(kProbeXid), message.begin() + kXid);
    std::copy(std::begin(kCookie), std::end(kCookie), message.begin() + kMagicCookie);
    std::copy(std::begin(kDiscoverOptions), std::end(kDiscoverOptions), message.begin() + kOptions);
    static_assert(kDhcpDiscoverSize <= kBufferSize);
    SetPayload(message.data(), static_cast<std::uint16_t>(message.size()));
}

CUDPListener::~CUDPListener() {
    Close();
}

bool CUDPListener::Open(std::uint16_t port) {
    Close(); // a second Open must not leak the first socket
    sock_ = udp::CreateSocket();
    if (sock_ == udp::kNoSocket)
        return false;
    if (!udp::EnableOption(sock_, SO_REUSEADDR) ||
        (!interfaceName_.empty() && !udp::TieToInterface(sock_, interfaceName_)) ||
        !udp::BindPort(sock_, port) || !udp::EnableOption(sock_, SO_BROADCAST)) {
        Close();
        return false;
    }
    return true;
}

bool CUDPListener::Receive() {
    // The buffer is not cleared first: only the arrival counts, never the content.
    return ReceivePumping(sock_, receiveBuffer_.data(), receiveBuffer_.size(), kReceiveWaitMs,
                          from_) >= 1;
}

void CUDPListener::Close() {
    udp::CloseSocket(sock_);
}

bool ProbeDhcpServer(const std::string& interfaceName) {
    // The listener opens first, so that an early answer is not lost. A listener that did not
    // open simply hears nothing.
    CUDPListener listener;
    listener.SetInterface(interfaceName);
    listener.Open(kClientPort);
    bool answered = false;
    {
        // Sent once from the client's own socket, whose port the system picks (not 68).
        CUDPClient client;
        client.SetDestination("255.255.255.255");
        client.SetInterface(interfaceName);
        client.Open(kServerPort);
        client.BuildDhcpDiscover();
        client.Send(1);
        answered = listener.Receive();
    }
    listener.Close();
    return answered;
}

} // namespace quvo
