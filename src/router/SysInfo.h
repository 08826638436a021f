// The router's system-information page: the wireless channels it allows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;

namespace quvo {

// The trimmed text after the first `key` that follows the first `marker` in `page`, up to
// `terminator` (or the end of the page); case counts. Empty `out` and false when the
// marker, the key or a value is missing.
bool ExtractField(std::string_view page, std::string_view marker, std::string_view key,
                  std::string_view terminator, std::string& out);

// The channel mask of a value of at most 19 upper-case hexadecimal digits (kept in 16
// bits); nothing for a value that is longer or holds any other character.
std::optional<std::uint16_t> ParseChannelMask(std::string_view value);

// The channels a mask allows, "1", "2", ... in ascending order, reading only the bits
// that `digits` hexadecimal digits can hold.
std::vector<std::string> ChannelsOfMask(std::uint16_t mask, std::size_t digits);

// Fills the channel list from the router's page once per run (later calls return at
// once), or with 1 to 13 when the page or its value cannot be used; selects channel 6
// when present. True when the items came from the router.
bool FillChannelList(QComboBox& channels);

} // namespace quvo
