#include "host/linux/Privileges.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quvo::hostnet {
namespace {

constexpr int kClientCaps[] = {CAP_NET_ADMIN, CAP_NET_RAW, CAP_NET_BIND_SERVICE};

struct CapSets {
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool Read(CapSets& sets) {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, sets.data) == 0;
}

bool InSet(const CapSets& sets, int cap, bool effective) {
    const __user_cap_data_struct& d = sets.data[CAP_TO_INDEX(cap)];
    return ((effective ? d.effective : d.permitted) & CAP_TO_MASK(cap)) != 0;
}

} // namespace

bool CanChangeInterfaces() {
    CapSets sets;
    return Read(sets) && InSet(sets, CAP_NET_ADMIN, true);
}

bool CanGiveClientCapabilities() {
    CapSets sets;
    if (!Read(sets))
        return false;
    // Root's effective set passes to the program; a normal user's permitted set can be
    // raised as ambient capabilities.
    for (int cap : kClientCaps)
        if (!InSet(sets, cap, ::geteuid() == 0))
            return false;
    return true;
}

bool RaiseClientCapabilitiesForExec() {
    if (::geteuid() == 0)
        return true; // root keeps its capabilities across exec
    CapSets sets;
    if (!Read(sets))
        return false;
    for (int cap : kClientCaps)
        sets.data[CAP_TO_INDEX(cap)].inheritable |= CAP_TO_MASK(cap);
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capset, &header, sets.data) != 0)
        return false;
    for (int cap : kClientCaps)
        if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, cap, 0, 0) != 0)
            return false;
    return true;
}

} // namespace quvo::hostnet
