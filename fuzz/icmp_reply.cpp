// The ICMP reply matcher. First byte: the mode.
// - Raw bytes, read as an ICMP message and as an IPv4 datagram: the message's fields come
//   from where they stand, nothing is read outside the bytes (the payload lies within the
//   datagram), and only our own echo reply from the target answers.
// - Round trip: an echo request built from the input's identifier, sequence and data has a
//   correct checksum; the target's reply to it answers it, an ICMP error quoting it refuses
//   it, and any one changed byte makes either unusable.
#include "FuzzInput.h"
#include "net/IcmpPacket.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using namespace quvo::icmp;

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void CheckParse(std::span<const std::uint8_t> bytes, const Expected& expected,
                std::uint32_t source) {
    const Message m = ParseIcmp(bytes);
    if (bytes.size() < kHeaderSize || Checksum(bytes) != 0) {
        FUZZ_CHECK(m.kind == Kind::Unusable);
    } else {
        FUZZ_CHECK(m.type == bytes[0] && m.code == bytes[1]);
        FUZZ_CHECK((m.kind == Kind::EchoReply) == (m.type == kEchoReply));
        if (m.kind == Kind::EchoReply)
            FUZZ_CHECK(m.identifier == Read16(bytes, 4) && m.sequence == Read16(bytes, 6));
        if (m.kind == Kind::Error || m.kind == Kind::Unusable)
            FUZZ_CHECK(m.type == kDestinationUnreachable || m.type == kTimeExceeded ||
                       m.type == kParameterProblem);
    }
    const Verdict v = Judge(m, source, expected);
    const bool ours = m.identifier == expected.identifier && m.sequence == expected.sequence;
    if (v == Verdict::Answered)
        FUZZ_CHECK(m.kind == Kind::EchoReply && ours && source == expected.target);
    if (v == Verdict::Refused)
        FUZZ_CHECK(m.kind == Kind::Error && ours && m.quotedDestination == expected.target);
}

void CheckRaw(fuzz::Input& in) {
    Expected expected;
    expected.target = in.U32();
    expected.identifier = in.U16();
    expected.sequence = in.U16();
    const std::string_view rest = in.Rest();
    // An exact-size heap copy, so a read past the end is caught.
    const std::vector<std::uint8_t> bytes(rest.begin(), rest.end());
    CheckParse(bytes, expected, expected.target);

    const Ipv4Icmp ip = SplitIpv4(bytes);
    if (!ip.ok)
        return;
    FUZZ_CHECK(bytes.size() >= kMinIpHeader && (bytes[0] >> 4) == 4 && bytes[9] == kProtocolIcmp);
    FUZZ_CHECK(ip.payload.data() >= bytes.data() + kMinIpHeader);
    FUZZ_CHECK(ip.payload.data() + ip.payload.size() <= bytes.data() + bytes.size());
    FUZZ_CHECK(ip.payload.data() + ip.payload.size() <= bytes.data() + Read16(bytes, 2));
    CheckParse(ip.payload, expected, ip.source);
}

void Seal(std::vector<std::uint8_t>& message) {
    message[2] = message[3] = 0;
    const std::uint16_t sum = Checksum(message);
    message[2] = static_cast<std::uint8_t>(sum >> 8);
    message[3] = static_cast<std::uint8_t>(sum & 0xFF);
}

void CheckRoundTrip(fuzz::Input& in) {
    Expected expected;
    expected.target = in.U32();
    expected.identifier = in.U16();
    expected.sequence = in.U16();
    const std::uint32_t quoteSource = in.U32();
    const std::uint8_t errorType =
        std::array{kDestinationUnreachable, kTimeExceeded, kParameterProblem}[in.Byte() % 3];
    const std::size_t flip = in.U16();
    const std::uint8_t flipMask = in.Byte() | 1;
    const std::string_view payload = in.Rest();
    const std::vector<std::uint8_t> data(payload.begin(), payload.end());

    std::vector<std::uint8_t> request(kHeaderSize + data.size());
    std::vector<std::uint8_t> small(request.size() - 1);
    FUZZ_CHECK(BuildEchoRequest(small, expected.identifier, expected.sequence, data) == 0);
    FUZZ_CHECK(BuildEchoRequest(request, expected.identifier, expected.sequence, data) ==
               request.size());
    FUZZ_CHECK(Checksum(request) == 0);
    const Message sent = ParseIcmp(request);
    FUZZ_CHECK(sent.kind == Kind::Other && sent.type == kEchoRequest);
    FUZZ_CHECK(Judge(sent, expected.target, expected) == Verdict::Ignore);

    std::vector<std::uint8_t> reply = request;
    reply[0] = kEchoReply;
    Seal(reply);
    FUZZ_CHECK(Judge(ParseIcmp(reply), expected.target, expected) == Verdict::Answered);
    FUZZ_CHECK(Judge(ParseIcmp(reply), expected.target + 1, expected) == Verdict::Ignore);
    Expected later = expected;
    ++later.sequence;
    FUZZ_CHECK(Judge(ParseIcmp(reply), expected.target, later) == Verdict::Ignore);

    // An error quotes the request's IPv4 header (to the target) and its first 8 bytes.
    std::vector<std::uint8_t> error(kHeaderSize + kMinIpHeader + kHeaderSize);
    error[0] = errorType;
    std::uint8_t* quoted = error.data() + kHeaderSize;
    quoted[0] = 0x45;
    const auto quotedTotal = static_cast<std::uint16_t>(kMinIpHeader + request.size());
    quoted[2] = static_cast<std::uint8_t>(quotedTotal >> 8);
    quoted[3] = static_cast<std::uint8_t>(quotedTotal & 0xFF);
    quoted[8] = 64;
    quoted[9] = kProtocolIcmp;
    std::memcpy(quoted + 12, &quoteSource, 4);
    std::memcpy(quoted + 16, &expected.target, 4);
    std::copy(request.begin(), request.begin() + kHeaderSize, quoted + kMinIpHeader);
    Seal(error);
    const Message refusal = ParseIcmp(error);
    // A total length (16 bits) below the bytes quoted leaves the request's header out.
    if (quotedTotal < kMinIpHeader + kHeaderSize) {
        FUZZ_CHECK(refusal.kind == Kind::Unusable);
    } else {
        FUZZ_CHECK(refusal.kind == Kind::Error && refusal.type == errorType);
        FUZZ_CHECK(refusal.quotedDestination == expected.target);
        FUZZ_CHECK(Judge(refusal, quoteSource, expected) == Verdict::Refused);
    }

    // Any single changed byte breaks the checksum.
    for (std::vector<std::uint8_t>* message : {&reply, &error}) {
        (*message)[flip % message->size()] ^= flipMask;
        FUZZ_CHECK(ParseIcmp(*message).kind == Kind::Unusable);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    if (in.Byte() < 128)
        CheckRaw(in);
    else
        CheckRoundTrip(in);
    return 0;
}
