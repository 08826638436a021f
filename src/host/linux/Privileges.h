// The network privileges of this process and how they are handed to a program it starts. A
// normal user runs the wizard with file capabilities on the program (cap_net_admin,
// cap_net_raw, cap_net_bind_service); a DHCP client started by it needs the same ones,
// which only ambient capabilities carry across exec.
#pragma once

namespace quvo::hostnet {

// True when this process may change interfaces, addresses and routes (CAP_NET_ADMIN is
// effective).
bool CanChangeInterfaces();

// True when a program this process starts can be given what a DHCP client needs: it runs as
// root, or CAP_NET_ADMIN, CAP_NET_RAW and CAP_NET_BIND_SERVICE are permitted here so that
// they can be raised as ambient capabilities for it.
bool CanGiveClientCapabilities();

// In a forked child just before exec: makes the three capabilities inheritable and ambient
// when not running as root, so the program (and the script it runs) keeps them. Uses raw
// system calls only, so it is safe between fork and exec. False when the kernel refused.
bool RaiseClientCapabilitiesForExec();

} // namespace quvo::hostnet
