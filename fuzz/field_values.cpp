// The value extractors on router pages: the system page's channel mask (ExtractField,
// ParseChannelMask, ChannelsOfMask), the "<BR>"-ended values (ExtractBrValue) and the WAN
// status values (WanStatusOf). Input: a field size, a marker, then the page.
#include "FuzzInput.h"
#include "base/FindNoCase.h"
#include "net/HttpRequest.h"
#include "router/RouterRequests.h"
#include "router/SysInfo.h"

#include <bit>
#include <cstring>
#include <memory>

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// The channel field: whatever ExtractField finds is a trimmed piece of the page after the
// marker, without the terminator.
void CheckChannelMask(std::string_view page) {
    std::string value;
    const bool found = quvo::ExtractField(page, "A-String", "C=", ";", value);
    FUZZ_CHECK(found == !value.empty());
    if (!found)
        return;
    const auto marker = page.find("A-String");
    FUZZ_CHECK(marker != std::string_view::npos);
    const auto at = page.find(value, marker + 8);
    FUZZ_CHECK(at != std::string_view::npos);
    FUZZ_CHECK(value.find(';') == std::string::npos);
    FUZZ_CHECK(!IsBlank(value.front()) && !IsBlank(value.back()));

    // A mask is 1 to 19 upper-case hexadecimal digits; its 16 bits are its last four digits.
    const auto mask = quvo::ParseChannelMask(value);
    const bool hex =
        value.size() <= 19 && value.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    FUZZ_CHECK(mask.has_value() == hex);
    if (!mask)
        return;
    const std::string low = value.substr(value.size() - std::min<std::size_t>(4, value.size()));
    FUZZ_CHECK(*mask == std::strtoul(low.c_str(), nullptr, 16));

    const auto channels = quvo::ChannelsOfMask(*mask, value.size());
    const std::size_t bits = std::min<std::size_t>(16, 4 * value.size());
    const unsigned kept = bits == 16 ? *mask : *mask & ((1u << bits) - 1);
    FUZZ_CHECK(channels.size() == static_cast<std::size_t>(std::popcount(kept)));
    int previous = 0;
    for (const std::string& ch : channels) {
        const int n = std::stoi(ch);
        FUZZ_CHECK(n > previous && n <= static_cast<int>(bits) && (kept >> (n - 1) & 1));
        previous = n;
    }
}

// A "<BR>"-ended value lands in a field of exactly `fieldSize` bytes on the heap, so a write
// past it is caught; it is the page's text after the marker, cut to the field.
void CheckBrValue(const std::string& marker, const std::string& page, std::size_t fieldSize) {
    const auto field = std::make_unique<char[]>(fieldSize);
    const bool found = quvo::ExtractBrValue(marker.c_str(), page.c_str(), field.get(), fieldSize);
    const std::string_view text(page.c_str());
    const std::string_view m(marker.c_str());
    // Each search looks at the first kFindNoCaseBuffer - 1 characters of its texts.
    constexpr std::size_t kSearched = quvo::kFindNoCaseBuffer - 1;
    const std::size_t at = fuzz::LowerFind(text.substr(0, kSearched), m.substr(0, kSearched));
    std::size_t br = std::string_view::npos;
    if (at != std::string_view::npos)
        br = fuzz::LowerFind(text.substr(at, kSearched), "<BR>");
    FUZZ_CHECK(found == (br != std::string_view::npos));
    const std::string_view value(field.get(), strnlen(field.get(), fieldSize));
    FUZZ_CHECK(value.size() < fieldSize);
    if (!found) {
        FUZZ_CHECK(value.empty());
        return;
    }
    const std::size_t length = br > m.size() ? br - m.size() : 0;
    if (length == 0)
        FUZZ_CHECK(value.empty());
    else
        FUZZ_CHECK(value == text.substr(at + m.size(), std::min(length, fieldSize - 1)));
}

// The WAN status values: never cut, never longer than their 16-character fields.
void CheckWanStatus(const std::string& page) {
    quvo::FixedText<17> gateway("stale");
    quvo::FixedText<17> dns("stale");
    const bool ok = quvo::WanStatusOf(page.c_str(), gateway, dns);
    quvo::FixedText<4096> fullGateway;
    quvo::FixedText<4096> fullDns;
    quvo::ExtractBrValue("Gateway=", page.c_str(), fullGateway);
    quvo::ExtractBrValue("Domain Name Server=", page.c_str(), fullDns);
    FUZZ_CHECK(gateway.empty() || gateway.view() == fullGateway.view());
    const std::string_view firstDns = fullDns.view().substr(0, fullDns.view().find(", "));
    FUZZ_CHECK(dns.empty() || dns.view() == firstDns);
    if (ok)
        FUZZ_CHECK(gateway.view().find("0.0.0.0") == std::string_view::npos);
    if (ok && fullDns.view().find(", ") == std::string_view::npos)
        FUZZ_CHECK(!dns.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::size_t fieldSize = 1 + in.Byte() % 40;
    const std::string marker(in.Until('\n'));
    const std::string page(in.Rest());

    CheckChannelMask(page);
    CheckBrValue(marker, page, fieldSize);
    CheckBrValue("Gateway=", page, fieldSize);
    CheckWanStatus(page);
    return 0;
}
