// ICMP echo (ping). CICMP sends echo requests that carry the 18 bytes "#From Quvo Cfg App"
// with time-to-live 128 and type of service 0, and waits up to a second for the reply to each.
// PingAddress and PingHost, the two functions the wizard's steps call, try an address several
// times and keep the window painting during the 300 ms waits between attempts.
#pragma once

#include "base/FixedText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quvo {

enum class IcmpSocketKind {
    None,     // not open
    Datagram, // SOCK_DGRAM/IPPROTO_ICMP: allowed to the groups in net.ipv4.ping_group_range
    Raw,      // SOCK_RAW/IPPROTO_ICMP: needs CAP_NET_RAW
};

// The Linux side of one echo: an ICMP datagram socket where the system allows it, else a raw
// ICMP socket. It matches replies itself: only the echo reply from the target with our
// identifier and sequence answers a request, and an ICMP error about the request ends the
// wait unanswered. With a datagram socket the kernel puts the socket's port into the
// identifier field, so that is the identifier replies must carry.
class IcmpEndpoint {
public:
    IcmpEndpoint() = default;
    ~IcmpEndpoint() { Close(); }
    IcmpEndpoint(const IcmpEndpoint&) = delete;
    IcmpEndpoint& operator=(const IcmpEndpoint&) = delete;

    // Opens the socket with the requests' time-to-live and type of service, the "don't
    // fragment" flag clear and no IP options.
    bool Open(std::uint8_t ttl, std::uint8_t tos);
    void Close();
    IcmpSocketKind kind() const { return kind_; }

    // Sends one echo request with `data` to `target` (network order) and waits up to
    // `timeoutMs` for its reply; true when answered. The wait ends at once on the reply or on
    // an ICMP error about the request.
    bool Echo(std::uint32_t target, std::uint16_t sequence, std::span<const std::uint8_t> data,
              std::uint32_t timeoutMs);

private:
    int fd_ = -1;
    IcmpSocketKind kind_ = IcmpSocketKind::None;
    std::uint16_t identifier_ = 0;
};

// One pinger for one operation: open, set the target, send echoes, close.
class CICMP {
public:
    static constexpr char kEchoText[] = "#From Quvo Cfg App";
    static constexpr std::size_t kEchoDataCapacity = 65535;

    CICMP();
    ~CICMP() { CloseIcmp(); }
    CICMP(const CICMP&) = delete;
    CICMP& operator=(const CICMP&) = delete;

    // True when a socket is ready; a failed open leaves every SendEcho unanswered.
    bool OpenIcmp();
    // Copies the dotted address text into `target` (cut to 16 characters).
    void SetTarget(std::string_view text);
    // One echo request to `target`, read as inet_addr reads it (a text it cannot read is the
    // all-ones address, which is never sent: broadcasts are not allowed on the socket); true
    // when answered within `timeoutMs`. Linux sends an echo to 0.0.0.0 to this machine
    // itself, whose reply comes from another address and so never answers it.
    bool SendEcho();
    void CloseIcmp();

    IcmpSocketKind socketKind() const { return endpoint_.kind(); }

    FixedText<17> target;
    std::uint8_t ttl = 128;
    std::uint8_t tos = 0;
    std::array<std::uint8_t, kEchoDataCapacity> echoData{};
    std::uint16_t echoDataSize = sizeof kEchoText - 1;
    std::uint32_t timeoutMs = 1000;

private:
    IcmpEndpoint endpoint_;
    std::uint16_t sequence_ = 0; // of the last request sent
};

inline constexpr int kPingAddressAttempts = 10;
inline constexpr int kPingHostAttempts = 3;
inline constexpr std::uint32_t kPingPauseMs = 300;

// Pings the address given as 4 bytes in network order (formatted "%d.%d.%d.%d") up to 10
// times; true as soon as an attempt is answered. Every unanswered attempt is followed by a
// pumping wait of 300 ms, the last one included.
bool PingAddress(const std::array<std::uint8_t, 4>& address);

// Pings the dotted address text the same way, up to 3 times.
bool PingHost(std::string_view text);

} // namespace quvo
