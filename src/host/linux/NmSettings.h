// NetworkManager's settings service on the system bus (QtDBus): the connection profiles it
// holds, read without their secrets (the service never hands secrets out through GetSettings,
// and nothing here asks for them). When NetworkManager does not run, there are no profiles:
// the service is never started by these calls.
#pragma once

#include "host/linux/ProfileFacts.h"

#include <string>
#include <string_view>
#include <vector>

namespace quvo {

struct NmProfile {
    std::string objectPath; // the profile's object below /org/freedesktop/NetworkManager/Settings
    std::string fileName;   // the file it is kept in; empty for a profile held in memory only
    ProfileFacts facts;
};

// Every profile of the running NetworkManager, in the order it lists them; empty when it does
// not run or does not answer.
std::vector<NmProfile> ListNmProfiles();

// Reads one profile again. False when NetworkManager does not run, the path is not one of its
// profile objects, or the profile is gone.
bool ReadNmProfile(std::string_view objectPath, ProfileFacts& facts);

} // namespace quvo
