#include "host/linux/Phonebook.h"

#include "host/linux/NmKeyfile.h"
#include "host/linux/NmSettings.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <tuple>

namespace quvo {
namespace {

// The path with its folder resolved (links, "..", repeated slashes), so that the same file
// named two ways compares equal. The file itself is not resolved: a profile is its name.
std::string WithResolvedFolder(const std::string& folder, const std::string& name) {
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr)
        return folder + "/" + name;
    return std::string(resolved) + "/" + name;
}

std::string WithResolvedFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return WithResolvedFolder(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
}

// One profile in the merged list, with its place in the documented order.
struct Candidate {
    bool inMemory = false;  // a profile of the service without a file: after all files
    std::string name;       // the file name that orders it
    int source = 0;         // 0 keyfile, 1 service: the keyfile first on equal names
    std::string path;       // the service's file path, for a stable order of equal names
    std::size_t listed = 0; // the service's own order, for profiles in memory
    const NmProfile* profile = nullptr;

    auto Key() const { return std::tie(inMemory, name, source, path, listed); }
};

} // namespace

std::string ProfilesFolder() {
    const char* dir = std::getenv(kProfilesDirVariable);
    return (dir != nullptr && *dir != '\0') ? std::string(dir) : std::string(kDefaultProfilesDir);
}

std::vector<std::string> EnumerateEntries(std::size_t limit) {
    const std::string folder = ProfilesFolder();
    const std::vector<NmProfile> service = ListNmProfiles();

    std::vector<Candidate> all;
    for (const std::string& name : ListKeyfiles(folder))
        all.push_back({false, name, 0, {}, 0, nullptr});
    for (std::size_t i = 0; i < service.size(); ++i) {
        const NmProfile& p = service[i];
        const bool inMemory = p.fileName.empty();
        const std::string name =
            inMemory ? std::string() : p.fileName.substr(p.fileName.rfind('/') + 1);
        all.push_back({inMemory, name, 1, inMemory ? std::string() : p.fileName, i, &p});
    }
    std::sort(all.begin(), all.end(),
              [](const Candidate& a, const Candidate& b) { return a.Key() < b.Key(); });

    std::vector<std::string> entries;
    std::set<std::string> keyfilesRead; // resolved paths of the valid keyfiles of the folder
    for (const Candidate& c : all) {
        if (entries.size() >= limit)
            break;
        ProfileFacts facts;
        if (c.profile == nullptr) {
            if (!ReadKeyfile(folder, c.name, facts))
                continue;
            keyfilesRead.insert(WithResolvedFolder(folder, c.name));
            if (facts.kind != ProfileKind::NotDialUp)
                entries.push_back(c.name);
        } else {
            if (!c.inMemory && keyfilesRead.count(WithResolvedFolder(c.profile->fileName)) != 0)
                continue;
            if (c.profile->facts.kind != ProfileKind::NotDialUp)
                entries.push_back(c.profile->objectPath);
        }
    }
    return entries;
}

bool ReadEntry(std::string_view locator, ProfileFacts& facts) {
    if (!locator.empty() && locator.front() == '/')
        return ReadNmProfile(locator, facts);
    return ReadKeyfile(ProfilesFolder(), locator, facts);
}

} // namespace quvo
