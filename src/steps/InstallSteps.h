// The install-device page: steps 1 to 3 show the cabling instructions, each an illustration
// with its description and side text; step 4 finds the router on the LAN and logs into it,
// and on success moves the wizard on to the internet-setting page.
#pragma once

#include "state/WizardState.h"

#include <string>

namespace quvo {

class TMainForm;

void ShowInstallStep1(TMainForm& form, bool stepDirection);
void ShowInstallStep2(TMainForm& form, bool stepDirection);
void ShowInstallStep3(TMainForm& form, bool stepDirection);

// Install step 4: the PC's address and gateway, the cable's link (older family only), the
// discovery broadcast, whether the PC's addressing reaches the router (else the DHCP probe
// tells a repairable PC from a network without DHCP), then the password probe and the login
// check. A failure sets its code and opens the error dialog.
void DetectRouter(TMainForm& form, bool stepDirection);

// A fixed address reaches the router when its first three octets are the router's and its
// gateway is the router. The subnet mask is not consulted.
bool AddressingFitsRouter(const Ipv4Bytes& pcAddress, const Ipv4Bytes& pcGateway,
                          const Ipv4Bytes& routerAddress);

// "http://" and the router's dotted quad, each octet in plain decimal, no port.
std::string RouterUrlOf(const Ipv4Bytes& routerAddress);

// Puts the install-device step routines into the form's page controller.
void RegisterInstallSteps(TMainForm& form);

} // namespace quvo
