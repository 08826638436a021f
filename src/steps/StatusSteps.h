// The network-status page: step 1 checks that the router answers and reports a working WAN
// side, that its WAN gateway (and, for a static WAN, its DNS server) answer pings, and that
// the browser's proxy can be reached; step 2 is the wizard's closing view.
#pragma once

#include <string>

namespace quvo {

class TMainForm;

// Step 1: the checks. Success moves on to step 2 by itself; a failure shows the LAN or WAN
// error picture and opens the error dialog, or the proxy notice for an unreachable proxy.
void RunStatusChecks(TMainForm& form, bool stepDirection);
// Step 2: the closing view; the page's Next button is hidden.
void ShowStatusSuccess(TMainForm& form, bool stepDirection);

// The public address pinged once before the WAN status is read: QUVO_PUBLIC_TEST_ADDRESS when
// it holds a dotted quad, else a public address that answers echo requests.
std::string PublicTestAddress();

// Puts the network-status step routines into the form's page controller.
void RegisterStatusSteps(TMainForm& form);

} // namespace quvo
