#include "steps/InstallSteps.h"

#include "app/Forms.h"
#include "app/MainFrm.h"
#include "app/dialogs/ErrFrm.h"
#include "app/resources/LocalizedBitmaps.h"
#include "base/RunStop.h"
#include "base/WaitPumping.h"
#include "host/AdapterLink.h"
#include "host/MyIPConfig.h"
#include "net/DhcpProbe.h"
#include "net/UDPClient.h"
#include "router/RouterRequests.h"
#include "state/ErrorCode.h"
#include "ui_MainForm.h"

#include <algorithm>
#include <cstdio>

namespace quvo {
namespace {

constexpr std::uint16_t kAddressTries = 10;
constexpr std::uint32_t kBarWaitMs = 200;

// The same in both directions: illustration, description, side text.
void ShowCablingStep(TMainForm& form, int step, QWidget* illustration) {
    if (illustration->isHidden())
        illustration->setVisible(true);
    bitmaps::ShowInstallDescription(form, step);
    bitmaps::LoadInstallStepMessage(form, step);
}

void ShowErrorDialog() {
    if (TErrMsgForm* dialog = forms().ErrMsgForm)
        dialog->Open();
}

// Ends the detection with a code: the step has failed and the dialog tells the user.
void FailWith(std::int32_t code) {
    WizardState& s = wizardState();
    s.installStepFailed = true;
    s.errorCode = code;
    ShowErrorDialog();
}

// Moves the bar and lets it paint. False when the window closed meanwhile: the step then
// ends without sending or showing anything more.
bool Advance(ProgressBar& bar, int width) {
    bar.SetWidth(width);
    WaitPumping(kBarWaitMs);
    return !RunStopped();
}

} // namespace

void ShowInstallStep1(TMainForm& form, bool) {
    ShowCablingStep(form, 1, form.ui()->InstallDeviceStep1IB);
}

void ShowInstallStep2(TMainForm& form, bool) {
    ShowCablingStep(form, 2, form.ui()->InstallDeviceStep2IB);
}

void ShowInstallStep3(TMainForm& form, bool) {
    ShowCablingStep(form, 3, form.ui()->InstallDeviceStep3IB);
}

bool AddressingFitsRouter(const Ipv4Bytes& pcAddress, const Ipv4Bytes& pcGateway,
                          const Ipv4Bytes& routerAddress) {
    return std::equal(routerAddress.begin(), routerAddress.begin() + 3, pcAddress.begin()) &&
           routerAddress == pcGateway;
}

std::string RouterUrlOf(const Ipv4Bytes& routerAddress) {
    char text[32];
    std::snprintf(text, sizeof text, "http://%u.%u.%u.%u", unsigned{routerAddress[0]},
                  unsigned{routerAddress[1]}, unsigned{routerAddress[2]},
                  unsigned{routerAddress[3]});
    return text;
}

void DetectRouter(TMainForm& form, bool) {
    WizardState& s = wizardState();
    // 1. The adapter record lives for the step.
    CMyIPConfig ipConfig;
    s.installStepFailed = false;

    // 2, 3. The detection message and an empty bar.
    bitmaps::ShowDetectionMessage(form);
    bitmaps::LoadInstallStepMessage(form, 4);
    ProgressBar bar = form.controller().InstallProgress();
    const int w = bar.FullWidth();
    bar.Start();
    // 4, 5. The PC's address, with up to 10 lookups a second apart.
    WaitPumping(kBarWaitMs);
    if (RunStopped())
        return;
    const bool addressFound = ipConfig.FindPcAddress(kAddressTries, s.pcAddress.data());
    // 6, 7.
    if (!Advance(bar, w / 7))
        return;
    if (!addressFound)
        return FailWith(kErrNoRouter);

    // 8 to 10. The cable's link is checked on the older family only.
    const bool linkUp = s.isNtFamily || CheckAdapterLink();
    if (!Advance(bar, w / 5))
        return;
    if (!linkUp)
        return FailWith(kErrNoRouter);

    // 11 to 14. The router is whoever answers the discovery, sent by the adapter in use.
    ipConfig.GetGateway(s.pcGateway.data());
    s.routerAddress[0] = 0;
    s.routerUrl.clear();
    const std::string adapter = ipConfig.name.str();
    const bool routerAnswered = DiscoverRouter(s.routerAddress, adapter);
    if (!Advance(bar, w * 2 / 4))
        return;
    if (!routerAnswered)
        return FailWith(kErrNoRouter);

    // 15.
    s.routerUrl = RouterUrlOf(s.routerAddress);

    // 16. How the PC reaches the router: an address by DHCP always does; a fixed one must
    // fit. A misfit is repairable when a DHCP server answers on the adapter.
    if (ipConfig.dhcpEnabled == 1 ||
        AddressingFitsRouter(s.pcAddress, s.pcGateway, s.routerAddress)) {
        ProbeRouterHttp(s.routerUrl.view(), s.adminPassword.view());
    } else {
        const bool dhcpServerAnswered = ProbeDhcpServer(adapter);
        s.installStepFailed = true;
        if (dhcpServerAnswered) {
            s.errorCode = s.isNtFamily ? kErrPcNeedsDhcp : kErrPcNeedsDhcpOld;
            ipConfig.CopyName(s.adapterName);
        } else {
            s.errorCode = kErrPcNoDhcpServer;
        }
    }

    // 17, 18.
    if (!Advance(bar, w * 3 / 4))
        return;
    if (s.installStepFailed)
        return ShowErrorDialog();

    // 19 to 22. The login page must answer in time and report the WAN side up.
    const bool loggedIn = CheckRouterLogin(s.routerUrl.view(), s.adminPassword.view());
    if (!Advance(bar, w))
        return;
    if (!loggedIn)
        return ShowErrorDialog();
    form.controller().InstallDeviceNext();
}

void RegisterInstallSteps(TMainForm& form) {
    auto& table = form.controller().steps().install;
    table[1] = [&form](bool d) { ShowInstallStep1(form, d); };
    table[2] = [&form](bool d) { ShowInstallStep2(form, d); };
    table[3] = [&form](bool d) { ShowInstallStep3(form, d); };
    table[4] = [&form](bool d) { DetectRouter(form, d); };
}

} // namespace quvo
