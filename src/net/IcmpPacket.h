// The ICMP echo wire format: building an echo request, reading what comes back (with or
// without its IPv4 header), and deciding whether a message answers our own request.
// Pure functions over byte spans; nothing here reads outside the span it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quvo::icmp {

inline constexpr std::size_t kHeaderSize = 8;   // type, code, checksum, identifier, sequence
inline constexpr std::size_t kMinIpHeader = 20; // an IPv4 header without options
inline constexpr std::uint8_t kEchoReply = 0;
inline constexpr std::uint8_t kDestinationUnreachable = 3;
inline constexpr std::uint8_t kEchoRequest = 8;
inline constexpr std::uint8_t kTimeExceeded = 11;
inline constexpr std::uint8_t kParameterProblem = 12;
inline constexpr std::uint8_t kProtocolIcmp = 1;

// The Internet checksum (RFC 1071) of the bytes: the ones' complement of their ones'
// complement sum as 16-bit big-endian words. A message with a correct checksum field sums
// to 0.
std::uint16_t Checksum(std::span<const std::uint8_t> bytes);

// Writes an echo request (type 8, code 0, checksum filled in) with the identifier, sequence
// and data into `out`. Returns its size, or 0 when `out` is too small.
std::size_t BuildEchoRequest(std::span<std::uint8_t> out, std::uint16_t identifier,
                             std::uint16_t sequence, std::span<const std::uint8_t> data);

enum class Kind {
    Unusable,  // too short, a wrong checksum, or an error whose quote is cut or not ICMP
    EchoReply, // identifier and sequence are the reply's own
    Error,     // destination unreachable, time exceeded or parameter problem about an echo
               // request: identifier, sequence and destination are those of the quoted request
    Other,     // any other well-formed message (an echo request, a redirect, an error about
               // some other ICMP message, ...)
};

struct Message {
    Kind kind = Kind::Unusable;
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::uint32_t quotedDestination = 0; // Error only; network order
};

// Reads one ICMP message (starting at its type byte, no IP header in front).
Message ParseIcmp(std::span<const std::uint8_t> icmp);

// The parts of an IPv4 datagram that carries ICMP, as a raw socket receives it.
struct Ipv4Icmp {
    bool ok = false;
    std::uint32_t source = 0;              // network order
    std::uint32_t destination = 0;         // network order
    std::span<const std::uint8_t> payload; // the ICMP message, cut to the datagram's length
};

// Splits an IPv4 datagram: version 4, a header length of at least 20 bytes that fits,
// protocol ICMP. The payload ends at the smaller of the total-length field and the bytes read.
Ipv4Icmp SplitIpv4(std::span<const std::uint8_t> datagram);

// What one received message means for the echo request (identifier, sequence) sent to
// `target` (network order).
enum class Verdict {
    Ignore,   // someone else's traffic, a stray or broken packet: keep waiting
    Answered, // our echo reply from the target
    Refused,  // an ICMP error about our request: the attempt is unanswered
};

struct Expected {
    std::uint32_t target = 0; // network order
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
};

Verdict Judge(const Message& message, std::uint32_t source, const Expected& expected);

} // namespace quvo::icmp
