#include "host/MyRas.h"

#include "host/linux/Phonebook.h"
#include "state/WizardState.h"

#include <string>
#include <vector>

namespace quvo {

bool CMyRas::LoadEntries() {
    const std::vector<std::string> found = EnumerateEntries(kMaxEntries);
    for (EntryText& name : entryNames)
        name.clear();
    entryCount = 0;
    for (const std::string& locator : found) {
        if (entryCount == kMaxEntries)
            break;
        entryNames[entryCount++] = locator;
    }
    return entryCount > 0;
}

bool CMyRas::FindEntry(ProfileKind kind, ProfileFacts& facts) const {
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        if (ReadEntry(entryNames[i].view(), facts) && facts.kind == kind)
            return true;
    }
    facts = ProfileFacts{};
    return false;
}

bool CMyRas::FindPppoeEntry(UserName& userName, ServiceName* serviceName) const {
    userName.clear();
    if (serviceName != nullptr)
        serviceName->clear();
    ProfileFacts facts;
    if (!FindEntry(ProfileKind::Pppoe, facts))
        return false;
    userName = facts.userName.view();
    if (serviceName != nullptr)
        *serviceName = facts.serviceOrServer.view();
    return true;
}

bool CMyRas::HasVpnEntry(std::int32_t wanType) const {
    ProfileFacts facts;
    if (wanType == kWanL2tp)
        return FindEntry(ProfileKind::L2tp, facts);
    if (wanType == kWanPptp)
        return FindEntry(ProfileKind::Pptp, facts);
    return false;
}

bool CMyRas::FindPptpEntry(UserName& userName) const {
    userName.clear();
    ProfileFacts facts;
    if (!FindEntry(ProfileKind::Pptp, facts))
        return false;
    userName = facts.userName.view();
    return true;
}

bool CMyRas::FindL2tpEntry(UserName& userName, ServiceName* serverName) const {
    userName.clear();
    if (serverName != nullptr)
        serverName->clear();
    ProfileFacts facts;
    if (!FindEntry(ProfileKind::L2tp, facts))
        return false;
    userName = facts.userName.view();
    if (serverName != nullptr)
        *serverName = facts.serviceOrServer.view();
    return true;
}

CMyRas& MyRas() {
    static CMyRas ras;
    return ras;
}

} // namespace quvo
