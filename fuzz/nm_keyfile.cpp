// The NetworkManager keyfile reader. First byte: the mode.
// - Raw text: a refused text gives no facts; an accepted one has no NUL and is UTF-8 (checked
//   by a decoder of its own here); a comment line added at the end or LF line ends turned
//   into CR LF change nothing; a profile that is no dial-up entry carries no texts.
// - Round trip: a PPPoE or VPN profile written with the user name and service (or gateway)
//   taken from the input, escaped as GLib writes them, reads back as exactly those texts, cut
//   to their fields.
#include "FuzzInput.h"
#include "host/linux/NmKeyfile.h"

namespace {

using quvo::ProfileFacts;
using quvo::ProfileKind;

// Well-formed UTF-8: decode each sequence and check its value is in range for its length.
bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int length = 1;
        std::uint32_t value = c;
        if (c >= 0xF0) {
            length = 4;
            value = c & 0x07;
        } else if (c >= 0xE0) {
            length = 3;
            value = c & 0x0F;
        } else if (c >= 0xC0) {
            length = 2;
            value = c & 0x1F;
        } else if (c >= 0x80) {
            return false;
        }
        if (c >= 0xF8 || i + static_cast<std::size_t>(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80)
                return false;
            value = value << 6 | (b & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

bool SameFacts(const ProfileFacts& a, const ProfileFacts& b) {
    return a.kind == b.kind && a.userName.view() == b.userName.view() &&
           a.serviceOrServer.view() == b.serviceOrServer.view();
}

bool Empty(const ProfileFacts& f) {
    return f.kind == ProfileKind::NotDialUp && f.userName.empty() && f.serviceOrServer.empty();
}

void CheckRaw(std::string_view text) {
    ProfileFacts facts;
    facts.userName = "stale";
    const bool ok = quvo::ParseKeyfile(text, facts);
    if (!ok) {
        FUZZ_CHECK(Empty(facts));
        return;
    }
    FUZZ_CHECK(text.find('\0') == std::string_view::npos && ValidUtf8(text));
    if (facts.kind == ProfileKind::NotDialUp || facts.kind == ProfileKind::OtherVpn)
        FUZZ_CHECK(facts.userName.empty() && facts.serviceOrServer.empty());

    ProfileFacts commented;
    FUZZ_CHECK(quvo::ParseKeyfile(std::string(text) + "\n# added\n", commented));
    FUZZ_CHECK(SameFacts(facts, commented));
    if (text.find('\r') == std::string_view::npos) {
        std::string crlf;
        for (const char c : text)
            crlf += c == '\n' ? std::string_view("\r\n") : std::string_view(&c, 1);
        ProfileFacts fromCrlf;
        FUZZ_CHECK(quvo::ParseKeyfile(crlf, fromCrlf));
        FUZZ_CHECK(SameFacts(facts, fromCrlf));
    }
}

// A string value as GLib's key file writes it.
std::string Escaped(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
        case ' ':
            out += "\\s";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void CheckRoundTrip(std::uint8_t mode, fuzz::Input& in) {
    const std::string_view user = in.Take(in.U16() % 400);
    const std::string_view server = in.Rest();
    if (user.find('\0') != std::string_view::npos || server.find('\0') != std::string_view::npos ||
        !ValidUtf8(user) || !ValidUtf8(server))
        return;
    const int kind = mode % 3;
    std::string text = "[connection]\nid=Provider\nuuid=1b7f2c4e-0d5a-4c1e-9a61-3f0e2d7b8c90\n";
    ProfileKind want = ProfileKind::Pppoe;
    if (kind == 0) {
        text += "type=pppoe\n\n[pppoe]\nusername=" + Escaped(user) +
                "\nservice=" + Escaped(server) + "\npassword=" + Escaped(user) + "\n";
    } else {
        want = kind == 1 ? ProfileKind::Pptp : ProfileKind::L2tp;
        text += "type=vpn\n\n[vpn]\nservice-type=";
        text += kind == 1 ? quvo::kPptpServiceType : quvo::kL2tpServiceType;
        text += "\ngateway=" + Escaped(server) + "\nuser=" + Escaped(user) +
                "\npassword-flags=1\n\n[vpn-secrets]\npassword=" + Escaped(server) + "\n";
    }
    text += "\n[ipv4]\nmethod=auto\n";
    ProfileFacts facts;
    FUZZ_CHECK(quvo::ParseKeyfile(text, facts));
    FUZZ_CHECK(facts.kind == want);
    FUZZ_CHECK(facts.userName.view() == user.substr(0, decltype(facts.userName)::capacity));
    FUZZ_CHECK(facts.serviceOrServer.view() ==
               server.substr(0, decltype(facts.serviceOrServer)::capacity));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.Byte();
    if (mode < 128)
        CheckRaw(in.Rest());
    else
        CheckRoundTrip(mode, in);
    return 0;
}
