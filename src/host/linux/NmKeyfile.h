// NetworkManager keyfiles (the GLib key-file format): listing a profiles folder and reading one
// profile's facts. Only the keys the wizard needs are decoded; every other value, passwords
// included, is passed over where it lies, and the bytes read from a file are wiped before they
// are released, so no secret outlives the read.
#pragma once

#include "host/linux/ProfileFacts.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quvo {

// A larger file is not taken for a keyfile.
inline constexpr std::size_t kMaxKeyfileSize = 1024 * 1024;

// Parses keyfile text. False when the text is not a valid keyfile: a line that is neither blank,
// a comment, a [group] nor key=value, a key before the first group, a NUL byte or text that is
// not UTF-8. `facts` is then empty (NotDialUp).
bool ParseKeyfile(std::string_view text, ProfileFacts& facts);

// The names of the entries of `folder` that may be profiles, sorted by byte value (so "Z" comes
// before "a"). Hidden names and editor backups (ending in "~") are left out. Empty when the
// folder is missing or cannot be read.
std::vector<std::string> ListKeyfiles(const std::string& folder);

// Reads the file `name` of `folder`. False when `name` is not a plain file name, or the file is
// missing, not a regular file, larger than kMaxKeyfileSize, unreadable or not a valid keyfile.
bool ReadKeyfile(const std::string& folder, std::string_view name, ProfileFacts& facts);

} // namespace quvo
