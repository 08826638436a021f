// The system-information page's text: finding a field's value and reading the channel mask.
#include "router/SysInfo.h"

namespace quvo {

bool ExtractField(std::string_view page, std::string_view marker, std::string_view key,
                  std::string_view terminator, std::string& out) {
    // Cleared first so every false return leaves `out` empty.
    out.clear();
    if (marker.empty() || key.empty())
        return false;
    const auto m = page.find(marker);
    if (m == std::string_view::npos)
        return false;
    const std::string_view rest = page.substr(m + marker.size());
    const auto k = rest.find(key);
    if (k == std::string_view::npos)
        return false;
    std::string_view value = rest.substr(k + key.size());
    // With no terminator found, find gives npos and the value runs to the end of the page.
    if (!terminator.empty())
        value = value.substr(0, value.find(terminator));
    // Bytes 0 to 32 (space and control characters) are trimmed from both ends, so "C= 1FFF ;"
    // gives "1FFF".
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= 32)
        value.remove_prefix(1);
    while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32)
        value.remove_suffix(1);
    if (value.empty())
        return false;
    out.assign(value);
    return true;
}

std::optional<std::uint16_t> ParseChannelMask(std::string_view value) {
    if (value.empty() || value.size() > 19)
        return std::nullopt;
    std::uint16_t mask = 0;
    for (const char c : value) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 55;
        else
            return std::nullopt;
        // The cast keeps the low 16 bits, so only the last four digits count: "12345" gives
        // 0x2345.
        mask = static_cast<std::uint16_t>(mask * 16 + digit);
    }
    return mask;
}

std::vector<std::string> ChannelsOfMask(std::uint16_t mask, std::size_t digits) {
    std::vector<std::string> channels;
    // Bit i is channel i+1, read up to bit 4*digits-1 and never past bit 15: mask 0x3 with one
    // digit gives "1" and "2".
    for (std::size_t i = 0; i < 4 * digits && i < 16; ++i)
        if (mask & (1u << i))
            channels.push_back(std::to_string(i + 1));
    return channels;
}

} // namespace quvo
