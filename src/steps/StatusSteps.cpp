#include "steps/StatusSteps.h"

#include "app/Forms.h"
#include "app/JoinCodeView.h"
#include "app/MainFrm.h"
#include "app/dialogs/ErrFrm.h"
#include "app/dialogs/ProxyDlg.h"
#include "app/resources/LocalizedBitmaps.h"
#include "base/RunStop.h"
#include "base/WaitPumping.h"
#include "host/BrowserProxy.h"
#include "net/ICMP.h"
#include "router/RouterRequests.h"
#include "state/ErrorCode.h"
#include "ui_MainForm.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>

namespace quvo {
namespace {

constexpr const char* kDefaultPublicTestAddress = "8.8.8.8";
constexpr std::uint32_t kSettleWaitMs = 1000;
constexpr int kWanStatusReads = 15;

// A failed check: its code, its picture, the step marked failed.
void Fail(QWidget* picture, std::int32_t code) {
    WizardState& s = wizardState();
    s.statusStepFailed = true;
    s.errorCode = code;
    picture->setVisible(true);
}

std::string DottedQuad(const Ipv4Bytes& address) {
    char text[17];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{address[0]}, unsigned{address[1]},
                  unsigned{address[2]}, unsigned{address[3]});
    return text;
}

// The checks in their order; the first that fails ends them. True when all passed.
bool CheckNetwork(TMainForm& form) {
    WizardState& s = wizardState();
    auto* ui = form.ui();
    // 3. The router's web server answers and its WAN side is up.
    if (!StatusLoginCheck(s.routerUrl.view(), s.adminPassword.view())) {
        if (s.errorCode == kErrStatusNoLogin)
            ui->NetworkStatusLANErrIB->setVisible(true);
        else if (s.errorCode == kErrStatusWanDown)
            ui->NetworkStatusWANErrIB->setVisible(true);
        return false;
    }
    // 4. One echo toward the Internet; its outcome is not examined.
    PingHost(PublicTestAddress());
    if (RunStopped())
        return false;

    // 5. The WAN status, read until it shows a gateway.
    bool ok = false;
    for (int read = 0; read < kWanStatusReads && !RunStopped(); ++read) {
        ok = ReadWanStatus(s.routerUrl.view(), s.adminPassword.view(), s.wanGateway,
                           s.dnsServer);
        if (!s.wanGateway.empty() && s.wanGateway.view().substr(0, 7) != "0.0.0.0")
            break;
        ok = false;
    }
    if (RunStopped())
        return false;
    // 6. No usable WAN settings: a router that still answers has a WAN problem, a silent one
    // a LAN problem.
    if (!ok) {
        if (PingHost(DottedQuad(s.routerAddress)))
            Fail(ui->NetworkStatusWANErrIB, kErrStatusBadSettings);
        else
            Fail(ui->NetworkStatusLANErrIB, kErrStatusNoSettings);
        return false;
    }
    // 7. The WAN gateway answers.
    if (!PingHost(s.wanGateway.view())) {
        Fail(ui->NetworkStatusWANErrIB, kErrStatusBadSettings);
        return false;
    }
    // 8. A static WAN's DNS server answers.
    if (s.wanType == kWanStatic && !PingHost(s.dnsServer.view())) {
        Fail(ui->NetworkStatusWANErrIB, kErrStatusNoDns);
        return false;
    }
    if (RunStopped())
        return false;
    // 9. The browser's proxy, when one is on, can be reached.
    bool proxyOn = false;
    ReadBrowserProxy(proxyOn, s.proxyUrl);
    if (proxyOn && !TestProxyConnection(s.proxyUrl.view())) {
        Fail(ui->NetworkStatusWANErrIB, kErrStatusProxy);
        return false;
    }
    return true;
}

} // namespace

std::string PublicTestAddress() {
    const char* value = std::getenv("QUVO_PUBLIC_TEST_ADDRESS");
    in_addr parsed{};
    if (value != nullptr && inet_pton(AF_INET, value, &parsed) == 1)
        return value;
    return kDefaultPublicTestAddress;
}

void RunStatusChecks(TMainForm& form, bool) {
    WizardState& s = wizardState();
    // 1, 2. The step-1 view, then a moment for the router to settle.
    bitmaps::ShowStatusStep1(form);
    bitmaps::ShowStatusStepMessage(form);
    WaitPumping(kSettleWaitMs);
    if (RunStopped())
        return;

    // 3 to 9.
    const bool ok = CheckNetwork(form);
    if (RunStopped())
        return;

    // 10. On to the closing view, or report the failure without waiting for the dialog.
    if (ok) {
        form.controller().NetworkStatusNext();
        return;
    }
    s.statusFailCount += 1;
    if (s.statusFailCount >= 3)
        s.errorCode = kErrStatusSupport;
    if (s.errorCode == kErrStatusProxy) {
        if (TProxySettingDlg* notice = forms().ProxySettingDlg)
            notice->Open();
    } else if (TErrMsgForm* dialog = forms().ErrMsgForm) {
        dialog->Open();
    }
}

void ShowStatusSuccess(TMainForm& form, bool) {
    bitmaps::ShowStatusStep2(form);
    bitmaps::HideStatusStepMessage(form);
    form.ui()->NetworkStatusNextBtnIB->setVisible(false);
    ShowJoinCode(form);
}

void RegisterStatusSteps(TMainForm& form) {
    auto& table = form.controller().steps().status;
    table[1] = [&form](bool d) { RunStatusChecks(form, d); };
    table[2] = [&form](bool d) { ShowStatusSuccess(form, d); };
}

} // namespace quvo
