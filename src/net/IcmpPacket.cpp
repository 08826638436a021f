/*
 * Implements the echo wire format declared in IcmpPacket.h. A raw socket's datagram goes through
 * SplitIpv4, its payload through ParseIcmp, and the resulting Message through Judge against the
 * request that was sent. ParseIcmp calls SplitIpv4 again on the IPv4 header that an error message
 * quotes, so an error is matched by the identifier and sequence of our own request. Checksum
 * serves both BuildEchoRequest and ParseIcmp.
 */
#include "net/IcmpPacket.h"

#include <algorithm>
#include <cstring>

namespace quvo::icmp {

namespace {

// Big-endian 16-bit read; the caller must ensure that at + 1 lies inside the span.
std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// A 32-bit field copied as it stands, so it stays in network order.
std::uint32_t ReadNetwork32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

bool IsError(std::uint8_t type) {
    return type == kDestinationUnreachable || type == kTimeExceeded || type == kParameterProblem;
}

} // namespace

std::uint16_t Checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        sum += Read16(bytes, i);
    }
    if (i < bytes.size()) {
        // An odd trailing byte counts as the high half of a word whose low byte is zero.
        sum += static_cast<std::uint32_t>(bytes[i] << 8);
    }
    // Folds carries back in until the sum fits 16 bits, e.g. 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF,
    // whose complement is 0.
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

std::size_t BuildEchoRequest(std::span<std::uint8_t> out, std::uint16_t identifier,
                             std::uint16_t sequence, std::span<const std::uint8_t> data) {
    const std::size_t size = kHeaderSize + data.size();
    if (out.size() < size) {
        return 0;
    }
    out[0] = kEchoRequest;
    out[1] = 0;
    out[2] = 0;
    // The checksum field stays zero while the sum is taken; it is filled in afterwards.
    out[3] = 0;
    out[4] = static_cast<std::uint8_t>(identifier >> 8);
    out[5] = static_cast<std::uint8_t>(identifier & 0xFF);
    out[6] = static_cast<std::uint8_t>(sequence >> 8);
    out[7] = static_cast<std::uint8_t>(sequence & 0xFF);
    std::copy(data.begin(), data.end(), out.begin() + kHeaderSize);
    // Sums only the message's own bytes, not any spare room left in out.
    const std::uint16_t sum = Checksum(out.first(size));
    out[2] = static_cast<std::uint8_t>(sum >> 8);
    out[3] = static_cast<std::uint8_t>(sum & 0xFF);
    return size;
}

Ipv4Icmp SplitIpv4(std::span<const std::uint8_t> datagram) {
    Ipv4Icmp result;
    if (datagram.size() < kMinIpHeader || datagram[0] >> 4 != 4) {
        return result;
    }
    // The low nibble counts 32-bit words, e.g. 0x45 gives 5 * 4 = 20 bytes.
    const std::size_t headerSize = static_cast<std::size_t>(datagram[0] & 0x0F) * 4;
    // The total is clamped to the bytes actually read, so a cut datagram still yields a payload
    // inside the span.
    const std::size_t totalSize = std::min<std::size_t>(Read16(datagram, 2), datagram.size());
    if (headerSize < kMinIpHeader || headerSize > totalSize || datagram[9] != kProtocolIcmp) {
        return result;
    }
    result.ok = true;
    result.source = ReadNetwork32(datagram, 12);
    result.destination = ReadNetwork32(datagram, 16);
    result.payload = datagram.subspan(headerSize, totalSize - headerSize);
    return result;
}

Message ParseIcmp(std::span<const std::uint8_t> icmp) {
    Message message;
    // Summing a message whose checksum field is correct gives 0.
    if (icmp.size() < kHeaderSize || Checksum(icmp) != 0) {
        return message;
    }
    message.type = icmp[0];
    message.code = icmp[1];
    if (message.type == kEchoReply) {
        message.kind = Kind::EchoReply;
        message.identifier = Read16(icmp, 4);
        message.sequence = Read16(icmp, 6);
        return message;
    }
    if (!IsError(message.type)) {
        message.kind = Kind::Other;
        return message;
    }
    // An error quotes the IP header of the datagram it is about and at least the first
    // 8 bytes of that datagram's payload: for an echo request, its header.
    const Ipv4Icmp quoted = SplitIpv4(icmp.subspan(kHeaderSize));
    if (!quoted.ok || quoted.payload.size() < kHeaderSize) {
        return message; // cut short or not IPv4 ICMP: nothing to match it with
    }
    if (quoted.payload[0] != kEchoRequest) {
        message.kind = Kind::Other;
        return message;
    }
    message.kind = Kind::Error;
    message.identifier = Read16(quoted.payload, 4);
    message.sequence = Read16(quoted.payload, 6);
    message.quotedDestination = quoted.destination;
    return message;
}

// A reply must also come from the target. An error is matched by the destination it quotes,
// because a router sends it, so source is not checked for errors.
Verdict Judge(const Message& message, std::uint32_t source, const Expected& expected) {
    const bool ours =
        message.identifier == expected.identifier && message.sequence == expected.sequence;
    if (message.kind == Kind::EchoReply && ours && source == expected.target) {
        return Verdict::Answered;
    }
    if (message.kind == Kind::Error && ours && message.quotedDestination == expected.target) {
        return Verdict::Refused;
    }
    return Verdict::Ignore;
}

} // namespace quvo::icmp
