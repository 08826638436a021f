// The cable check before the router detection: does the PC's first network adapter have a
// link? On Linux the adapter's link is the interface's carrier.
#pragma once

namespace quvo {

// True only when the first listed adapter (the first interface by index, loopback and
// software bridges and tunnels left out, whatever adapter the address lookup chose) was
// found and reports its carrier up.
bool CheckAdapterLink();

} // namespace quvo
