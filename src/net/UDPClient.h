// A one-shot UDP endpoint and the router discovery built on it. CUDPClient sends one prepared
// datagram to an IPv4 destination (as a rule the limited broadcast address) and waits up to
// 1 s for one datagram back, keeping its sender's address. DiscoverRouter broadcasts "QD" to
// UDP port 9 and takes the sender of the first answer as the router.
//
// On Linux a limited broadcast leaves by a route; a PC with a fixed address on another network,
// or with none, has no such route. So the socket is tied to the adapter in use, and the
// broadcast leaves by that adapter whatever the PC's addressing.
#pragma once

#include "base/FixedText.h"
#include "net/DatagramSocket.h"
#include "state/WizardState.h"

#include <array>
#include <cstdint>
#include <net/if.h>
#include <netinet/in.h>
#include <span>
#include <string>
#include <string_view>

namespace quvo {

// Processes pending window events once, without waiting (nothing off the GUI thread).
void ProcessPendingEventsOnce();

// As udp::ReceiveOne, but the window keeps its events flowing while it waits: the wait is
// polled in short slices with the pending events processed between them. It gives up at
// once when the run has stopped (the main window closed).
long ReceivePumping(udp::SocketHandle sock, void* buffer, std::size_t size, int timeoutMs,
                    sockaddr_in& from);

class CUDPClient {
public:
    static constexpr std::size_t kBufferSize = 1472; // one Ethernet frame's UDP payload
    static constexpr int kReceiveWaitMs = 1000;

    CUDPClient();
    ~CUDPClient();
    CUDPClient(const CUDPClient&) = delete;
    CUDPClient& operator=(const CUDPClient&) = delete;

    // Dotted-quad text of at most 16 characters; a longer one is cut to the field (and then
    // cannot be a valid address, so Open fails).
    void SetDestination(std::string_view dottedQuad);
    // The adapter the datagram leaves by and the answer must arrive on. Without one the
    // system's routing decides. A name longer than an interface name can be makes Open fail.
    void SetInterface(std::string_view name);
    // True when the socket exists, may broadcast and is tied to the adapter (if one is set).
    // A destination that is not a dotted quad makes it false.
    bool Open(std::uint16_t port);
    // Copies the bytes into the send buffer; false, and nothing changed, for more than
    // kBufferSize bytes.
    bool SetPayload(const void* data, std::uint16_t length);
    // Puts the 300-byte DHCPDISCOVER of the DHCP probe into the send buffer.
    void BuildDhcpDiscover();
    // Sends the payload count times; false at the first copy that could not be sent.
    bool Send(unsigned count);
    // True when a datagram of at least one byte arrived within 1 s.
    bool Receive();
    void GetReplySource(Ipv4Bytes& out) const { out = replySource_; }
    void Close();

    bool isOpen() const { return sock_ != udp::kNoSocket; }
    std::span<const std::uint8_t> payload() const { return {sendBuffer_.data(), payloadLength_}; }
    const std::array<std::uint8_t, kBufferSize>& receiveBuffer() const { return receiveBuffer_; }

private:
    std::array<std::uint8_t, kBufferSize> receiveBuffer_{};
    std::array<std::uint8_t, kBufferSize> sendBuffer_{};
    FixedText<17> destinationText_;
    Ipv4Bytes replySource_{};
    std::uint16_t payloadLength_ = 0;
    udp::SocketHandle sock_ = udp::kNoSocket;
    sockaddr_in destination_{};
    sockaddr_in from_{};
    FixedText<IFNAMSIZ + 1> interfaceName_; // one more than fits, to tell an over-long name
};

// Broadcasts the 2-byte "QD" to 255.255.255.255 port 9 by the adapter named interfaceName and
// waits 1 s. True when a datagram of at least one byte answered; out then holds its sender.
bool DiscoverRouter(Ipv4Bytes& out, const std::string& interfaceName);

} // namespace quvo
