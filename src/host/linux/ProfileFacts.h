// What the wizard reads of one NetworkManager connection profile: the kind of connection and
// the two texts it can prefill. No secret of the profile is ever part of it.
#pragma once

#include "base/FixedText.h"

namespace quvo {

// How a profile counts as a dial-up entry.
enum class ProfileKind {
    NotDialUp, // neither PPPoE nor VPN (wired, wireless, ...): not a dial-up entry at all
    Pppoe,     // holds a [pppoe] setting
    Pptp,      // VPN through NetworkManager's pptp plugin
    L2tp,      // VPN through NetworkManager's l2tp plugin
    OtherVpn,  // any other VPN plugin: an entry that matches no look-up
};

// NetworkManager's service types of the two VPN plugins that the wizard knows.
inline constexpr const char* kPptpServiceType = "org.freedesktop.NetworkManager.pptp";
inline constexpr const char* kL2tpServiceType = "org.freedesktop.NetworkManager.l2tp";

struct ProfileFacts {
    ProfileKind kind = ProfileKind::NotDialUp;
    FixedText<257> userName;        // PPPoE "username", or the VPN data item "user"
    FixedText<129> serviceOrServer; // PPPoE "service", or the VPN data item "gateway"
};

// The kind that a VPN service type gives (compared ignoring case).
ProfileKind VpnKindOf(const char* serviceType);

} // namespace quvo
