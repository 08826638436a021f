#include "host/linux/ProfileFacts.h"

#include <strings.h>

namespace quvo {

ProfileKind VpnKindOf(const char* serviceType) {
    if (serviceType == nullptr)
        return ProfileKind::OtherVpn;
    if (strcasecmp(serviceType, kPptpServiceType) == 0)
        return ProfileKind::Pptp;
    if (strcasecmp(serviceType, kL2tpServiceType) == 0)
        return ProfileKind::L2tp;
    return ProfileKind::OtherVpn;
}

} // namespace quvo
