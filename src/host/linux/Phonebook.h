// The PC's dial-up entries: the NetworkManager connection profiles that hold a PPPoE or a VPN
// setting, from the keyfiles of the profiles folder and from NetworkManager's settings service
// when it runs. An entry is named by a locator that finds it again: a keyfile by its file
// name in the folder, a profile of the service by its object path (which begins with "/").
#pragma once

#include "host/linux/ProfileFacts.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quvo {

// The environment variable that names the profiles folder, and the folder without it.
inline constexpr const char* kProfilesDirVariable = "QUVO_PROFILES_DIR";
inline constexpr const char* kDefaultProfilesDir = "/etc/NetworkManager/system-connections";

std::string ProfilesFolder();

// The locators of the first `limit` entries. Order: by file name, compared byte by byte (a
// keyfile by its own name, a profile of the service by the last part of its file), the
// keyfile first when both have the same name; after them the service's profiles that live in
// memory only, in the order it lists them. A profile of the service kept in a keyfile that was
// read from the folder is the same profile and counts once. Files that are not valid keyfiles
// and profiles that are neither PPPoE nor VPN are not entries.
std::vector<std::string> EnumerateEntries(std::size_t limit);

// Reads an entry again by its locator; false when it is gone or cannot be read.
bool ReadEntry(std::string_view locator, ProfileFacts& facts);

} // namespace quvo
