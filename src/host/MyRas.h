// The PC's dial-up entries (NetworkManager's PPPoE and VPN connection profiles on this
// platform), read so that the internet-setting step can guess the WAN type and prefill the
// user name, the PPPoE service name and the VPN server. It only reads, and it never takes a
// password or any other secret out of a profile.
#pragma once

#include "base/FixedText.h"
#include "host/linux/ProfileFacts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quvo {

class CMyRas {
public:
    static constexpr std::size_t kMaxEntries = 10;
    using EntryText = FixedText<257>; // an entry's locator (see host/linux/Phonebook.h)
    using UserName = FixedText<257>;
    using ServiceName = FixedText<129>; // also the VPN server

    // Stores the first kMaxEntries entries; true when at least one was stored.
    bool LoadEntries();

    // The look-ups work on the entries stored by the last LoadEntries and read each entry
    // again. They empty their outputs first; an optional output (a null pointer) is neither
    // emptied nor written. The first stored entry that matches wins.
    bool FindPppoeEntry(UserName& userName, ServiceName* serviceName) const;
    // 5: an L2TP entry exists; 4: a PPTP entry exists; any other WAN type never matches.
    bool HasVpnEntry(std::int32_t wanType) const;
    bool FindPptpEntry(UserName& userName) const;
    bool FindL2tpEntry(UserName& userName, ServiceName* serverName) const;

    std::uint32_t EntryCount() const { return entryCount; }
    std::string_view EntryName(std::size_t i) const { return entryNames[i].view(); }

private:
    // The first stored entry of this kind, read afresh.
    bool FindEntry(ProfileKind kind, ProfileFacts& facts) const;

    std::array<EntryText, kMaxEntries> entryNames{};
    std::uint32_t entryCount = 0;
};

// The process-wide reader, created before the first use and kept for the whole run.
CMyRas& MyRas();

} // namespace quvo
