// The echo wire format: the request's bytes, reading replies and errors with and without their
// IPv4 header, and which messages answer our request. Every reader is also fed each cut of
// its packets in buffers of exactly that size, so AddressSanitizer sees any read past them.
#include "net/ICMP.h"
#include "net/IcmpPacket.h"

#include <arpa/inet.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quvo::icmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The request every judged message is compared with: Judge gets Expected{kTarget, kId, kSeq}, so a
// reply or quoted request differing in either value is someone else's.
constexpr std::uint16_t kId = 0x1234;
constexpr std::uint16_t kSeq = 7;
// inet_addr returns network byte order, which Put32 copies unchanged into headers and which the
// parsed source, destination and quotedDestination fields are compared against.
const std::uint32_t kTarget = inet_addr("192.168.0.1");
const std::uint32_t kPc = inet_addr("192.168.0.100");
const std::uint32_t kElsewhere = inet_addr("100.64.0.1");

// The echo payload, without any terminating NUL; EchoRequestBytes shows it is 18 bytes long (26
// bytes written minus the 8-byte header).
Bytes Data() {
    const std::string text = CICMP::kEchoText;
    return Bytes(text.begin(), text.end());
}

// Big-endian from a host value: Put16(b, 4, 0x1234) gives b[4] = 0x12 and b[5] = 0x34, as in the
// expected request bytes.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// Takes a value already in network order and copies its four bytes as they sit in memory, so,
// unlike Put16, it swaps nothing.
void Put32(Bytes& b, std::size_t at, std::uint32_t networkOrder) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&networkOrder);
    std::copy(p, p + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

// An ICMP message with its checksum filled in.
Bytes Icmp(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq,
           const Bytes& rest) {
    // Header layout: type, code, 16-bit checksum at 2, identifier at 4, sequence at 6. The payload
    // is appended first and the checksum computed last, while bytes 2 and 3 are still zero, so it
    // covers the whole message.
    Bytes b(8);
    b[0] = type;
    b[1] = code;
    Put16(b, 4, id);
    Put16(b, 6, seq);
    b.insert(b.end(), rest.begin(), rest.end());
    Put16(b, 2, Checksum(b));
    return b;
}

// An IPv4 datagram around an ICMP (or other) payload.
Bytes Ipv4(std::uint32_t from, std::uint32_t to, const Bytes& payload,
           std::uint8_t protocol = kProtocolIcmp, std::size_t optionBytes = 0) {
    // The low nibble of byte 0 is the header length in 32-bit words: 20 bytes give 0x45, 20 plus 8
    // option bytes give 28 / 4 = 7, i.e. 0x47. The total length at 2 includes the payload. Byte 8
    // (TTL) is 128, byte 9 is the protocol, and the addresses sit at 12 and 16.
    Bytes b(20 + optionBytes);
    b[0] = static_cast<std::uint8_t>(0x40 | (20 + optionBytes) / 4);
    Put16(b, 2, static_cast<std::uint16_t>(b.size() + payload.size()));
    b[8] = 128;
    b[9] = protocol;
    Put32(b, 12, from);
    Put32(b, 16, to);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Defaults to the reply to our own request, so each case changes only the field it tests.
Bytes Reply(std::uint16_t id = kId, std::uint16_t seq = kSeq) {
    return Icmp(kEchoReply, 0, id, seq, Data());
}

// An error about our echo request to `to`, quoting `quoteBytes` of it (all when 0).
Bytes ErrorAbout(std::uint8_t type, std::uint32_t to, std::uint16_t id = kId,
                 std::uint16_t seq = kSeq, std::size_t quoteBytes = 0) {
    // The quote is the whole datagram the PC sent to `to`. A 28-byte cut keeps exactly the 20-byte
    // IPv4 header and the 8-byte ICMP header with its identifier and sequence; 27 cuts into that
    // ICMP header and 19 into the IPv4 header. The error's own identifier and sequence are zero.
    Bytes quote = Ipv4(kPc, to, Icmp(kEchoRequest, 0, id, seq, Data()));
    if (quoteBytes != 0) {
        quote.resize(quoteBytes);
    }
    return Icmp(type, 1, 0, 0, quote);
}

TEST(IcmpWire, ChecksumIsTheInternetChecksum) {
    // RFC 1071's example words, and an odd length padded with a zero byte.
    EXPECT_EQ(Checksum(Bytes{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}), 0x220d);
    // An odd length is padded to the word 0x0100, whose complement is 0xfeff; with no bytes the
    // sum is 0 and its complement 0xffff.
    EXPECT_EQ(Checksum(Bytes{0x01}), 0xfeff);
    EXPECT_EQ(Checksum(Bytes{}), 0xffff);
}

TEST(IcmpWire, EchoRequestBytes) {
    // 0xEE fill shows whether anything past the 26 request bytes was written.
    Bytes out(100, 0xEE);
    const Bytes data = Data();
    ASSERT_EQ(BuildEchoRequest(out, kId, 1, data), 26u);
    // Type 8, code 0, checksum 0x03b4, identifier 0x1234, sequence 1, big-endian.
    Bytes expected = {8, 0, 0x03, 0xb4, 0x12, 0x34, 0x00, 0x01};
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 26), expected);
    EXPECT_EQ(out[26], 0xEE) << "wrote past the request";

    // One byte short of the 26 needed, so the builder must refuse and return 0.
    Bytes small(25);
    EXPECT_EQ(BuildEchoRequest(small, kId, 1, data), 0u);
}

// identifier, sequence and quotedDestination are checked only for EchoReply and Error cases; the
// other cases leave them zero.
struct ParseCase {
    const char* name;
    Bytes icmp;
    Kind kind;
    std::uint16_t id = 0;
    std::uint16_t seq = 0;
    std::uint32_t quotedDestination = 0;
};

// gtest prints a failing parameter by its name instead of its bytes.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class IcmpParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IcmpParse, ReadsTheMessage) {
    const ParseCase& c = GetParam();
    const Message m = ParseIcmp(c.icmp);
    EXPECT_EQ(m.kind, c.kind);
    if (c.kind == Kind::EchoReply || c.kind == Kind::Error) {
        EXPECT_EQ(m.identifier, c.id);
        EXPECT_EQ(m.sequence, c.seq);
        EXPECT_EQ(m.quotedDestination, c.quotedDestination);
    }
    // The same message behind an IPv4 header, as a raw socket reads it.
    const Bytes datagram = Ipv4(kTarget, kPc, c.icmp);
    const Ipv4Icmp split = SplitIpv4(datagram);
    ASSERT_TRUE(split.ok);
    EXPECT_EQ(ParseIcmp(split.payload).kind, c.kind);
}

// The first `size` bytes, in a buffer of exactly that size.
Bytes Cut(const Bytes& b, std::size_t size) {
    // The exact-size copy ends the allocation where the cut ends, so AddressSanitizer reports any
    // read past it.
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes BadChecksum(Bytes b) {
    // Flipping one bit of the checksum's high byte leaves the length and fields intact but makes
    // the sum fail.
    b[2] ^= 0x40;
    return b;
}

Bytes WithQuotedIhl(Bytes error, std::uint8_t ihl) {
    // Byte 8 is the first byte of the quoted IPv4 header, just after the error's 8-byte header.
    // The checksum is zeroed and recomputed so the header length is the only fault: 15 words claim
    // 60 bytes, more than the quote holds, and 4 words give 16 bytes, below the 20-byte minimum.
    error[8] = static_cast<std::uint8_t>(0x40 | ihl);
    error[2] = error[3] = 0;
    Put16(error, 2, Checksum(error));
    return error;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, IcmpParse,
    ::testing::Values(
        ParseCase{"reply", Reply(), Kind::EchoReply, kId, kSeq},
        ParseCase{"reply_without_data", Icmp(kEchoReply, 0, 9, 10, {}), Kind::EchoReply, 9, 10},
        ParseCase{"reply_bad_checksum", BadChecksum(Reply()), Kind::Unusable},
        ParseCase{"header_cut_to_7", Cut(Reply(), 7), Kind::Unusable},
        ParseCase{"empty", Bytes{}, Kind::Unusable},
        ParseCase{"echo_request", Icmp(kEchoRequest, 0, kId, kSeq, Data()), Kind::Other},
        ParseCase{"redirect", Icmp(5, 1, 0, 0, Ipv4(kPc, kTarget, Bytes(8))), Kind::Other},
        ParseCase{"unreachable", ErrorAbout(kDestinationUnreachable, kTarget), Kind::Error, kId,
                  kSeq, kTarget},
        ParseCase{"time_exceeded", ErrorAbout(kTimeExceeded, kElsewhere, 3, 4), Kind::Error, 3, 4,
                  kElsewhere},
        ParseCase{"parameter_problem", ErrorAbout(kParameterProblem, kTarget), Kind::Error, kId,
                  kSeq, kTarget},
        ParseCase{"error_quoting_header_only",
                  ErrorAbout(kDestinationUnreachable, kTarget, kId, kSeq, 28), Kind::Error, kId,
                  kSeq, kTarget},
        ParseCase{"error_quote_cut_in_icmp_header",
                  ErrorAbout(kDestinationUnreachable, kTarget, kId, kSeq, 27), Kind::Unusable},
        ParseCase{"error_quote_cut_in_ip_header",
                  ErrorAbout(kDestinationUnreachable, kTarget, kId, kSeq, 19), Kind::Unusable},
        ParseCase{"error_quoting_udp",
                  Icmp(kDestinationUnreachable, 3, 0, 0, Ipv4(kPc, kTarget, Bytes(8), 17)),
                  Kind::Unusable},
        ParseCase{"error_quoting_a_reply",
                  Icmp(kDestinationUnreachable, 3, 0, 0,
                       Ipv4(kPc, kTarget, Icmp(kEchoReply, 0, kId, kSeq, {}))),
                  Kind::Other},
        ParseCase{"error_quoted_ihl_too_big",
                  WithQuotedIhl(ErrorAbout(kDestinationUnreachable, kTarget), 15), Kind::Unusable},
        ParseCase{"error_quoted_ihl_too_small",
                  WithQuotedIhl(ErrorAbout(kDestinationUnreachable, kTarget), 4), Kind::Unusable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IcmpWire, SplitsIpv4) {
    const Bytes reply = Reply();
    const Bytes plain = Ipv4(kTarget, kPc, reply);
    Ipv4Icmp s = SplitIpv4(plain);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.source, kTarget);
    EXPECT_EQ(s.destination, kPc);
    EXPECT_EQ(Bytes(s.payload.begin(), s.payload.end()), reply);

    // Options in the header are skipped.
    const Bytes withOptions = Ipv4(kTarget, kPc, reply, kProtocolIcmp, 8);
    s = SplitIpv4(withOptions);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(Bytes(s.payload.begin(), s.payload.end()), reply);

    // The payload ends at the total length, also when more bytes were read...
    Bytes padded = plain;
    // Ten trailing bytes beyond the total length must not become payload.
    padded.resize(plain.size() + 10, 0xAA);
    s = SplitIpv4(padded);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.payload.size(), reply.size());
    // ...and at the bytes read when the total length claims more.
    Bytes claimsMore = plain;
    // 60000 exceeds the bytes read, so the payload stops at the end of the buffer.
    Put16(claimsMore, 2, 60000);
    s = SplitIpv4(claimsMore);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.payload.size(), reply.size());

    struct Bad {
        const char* name;
        Bytes datagram;
    };
    Bytes v6 = plain;
    // 0x65 is version 6 with a header length of 5; 0x44 is version 4 with a 16-byte header, below
    // the minimum.
    v6[0] = 0x65;
    Bytes ihl4 = plain;
    ihl4[0] = 0x44;
    Bytes ihlPastEnd = Ipv4(kTarget, kPc, {});
    // 0x4F claims a 60-byte header in a 20-byte datagram.
    ihlPastEnd[0] = 0x4F;
    Bytes totalInsideHeader = plain;
    // A total length of 19 ends before the 20-byte header does.
    Put16(totalInsideHeader, 2, 19);
    const Bad bad[] = {{"short", Cut(plain, 19)},
                       {"version6", v6},
                       {"ihl4", ihl4},
                       {"ihl_past_end", ihlPastEnd},
                       {"total_inside_header", totalInsideHeader},
                       {"udp", Ipv4(kTarget, kPc, reply, 17)}};
    for (const Bad& b : bad) {
        EXPECT_FALSE(SplitIpv4(b.datagram).ok) << b.name;
    }
}

// Every cut of a reply, an error and their datagrams, in buffers of exactly that size.
TEST(IcmpWire, CutPacketsAreReadWithinTheirBytes) {
    const Bytes packets[] = {Reply(), ErrorAbout(kDestinationUnreachable, kTarget),
                             Ipv4(kTarget, kPc, Reply()),
                             Ipv4(kElsewhere, kPc, ErrorAbout(kTimeExceeded, kTarget))};
    // Each prefix from 0 bytes up to one short of the whole.
    for (const Bytes& whole : packets) {
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const Bytes cut = Cut(whole, size);
            const Message direct = ParseIcmp(cut);
            // No prefix may pass as a reply; the kinds of the other prefixes are not checked.
            EXPECT_NE(direct.kind, Kind::EchoReply) << "a cut message passed its checksum";
            const Ipv4Icmp split = SplitIpv4(cut);
            if (split.ok) {
                // The result is discarded: the call is there only so AddressSanitizer sees what it
                // reads.
                ParseIcmp(split.payload);
            }
        }
    }
}

struct JudgeCase {
    const char* name;
    Bytes icmp;
    // The address the message arrived from, compared with the expected target only for replies.
    std::uint32_t source;
    Verdict verdict;
};

void PrintTo(const JudgeCase& c, std::ostream* out) {
    *out << c.name;
}

class IcmpJudge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(IcmpJudge, OnlyOurReplyOrAnErrorAboutOurRequestCounts) {
    const JudgeCase& c = GetParam();
    EXPECT_EQ(Judge(ParseIcmp(c.icmp), c.source, Expected{kTarget, kId, kSeq}), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Traffic, IcmpJudge,
    ::testing::Values(
        JudgeCase{"our_reply", Reply(), kTarget, Verdict::Answered},
        JudgeCase{"other_identifier", Reply(kId + 1), kTarget, Verdict::Ignore},
        JudgeCase{"next_sequence", Reply(kId, kSeq + 1), kTarget, Verdict::Ignore},
        JudgeCase{"earlier_sequence", Reply(kId, kSeq - 1), kTarget, Verdict::Ignore},
        JudgeCase{"other_source", Reply(), kElsewhere, Verdict::Ignore},
        JudgeCase{"bad_checksum", BadChecksum(Reply()), kTarget, Verdict::Ignore},
        JudgeCase{"request_not_reply", Icmp(kEchoRequest, 0, kId, kSeq, Data()), kTarget,
                  Verdict::Ignore},
        JudgeCase{"error_about_ours_from_a_router", ErrorAbout(kDestinationUnreachable, kTarget),
                  kElsewhere, Verdict::Refused},
        JudgeCase{"error_about_other_identifier",
                  ErrorAbout(kDestinationUnreachable, kTarget, kId + 1), kTarget, Verdict::Ignore},
        JudgeCase{"error_about_other_sequence",
                  ErrorAbout(kDestinationUnreachable, kTarget, kId, kSeq + 1), kTarget,
                  Verdict::Ignore},
        JudgeCase{"error_about_other_destination", ErrorAbout(kDestinationUnreachable, kElsewhere),
                  kTarget, Verdict::Ignore}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quvo::icmp
