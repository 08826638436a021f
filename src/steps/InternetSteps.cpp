#include "steps/InternetSteps.h"

#include "app/Forms.h"
#include "app/MainFrm.h"
#include "app/dialogs/ErrFrm.h"
#include "app/resources/LocalizedBitmaps.h"
#include "base/RunStop.h"
#include "base/WaitPumping.h"
#include "host/MyRas.h"
#include "net/ICMP.h"
#include "router/RouterCommands.h"
#include "router/RouterRequests.h"
#include "router/SysInfo.h"
#include "state/ErrorCode.h"
#include "state/WizardState.h"
#include "steps/InputValidation.h"
#include "steps/JoinCode.h"
#include "ui/Image.h"
#include "ui/Panel.h"
#include "ui_MainForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>
#include <string_view>

namespace quvo {
namespace {

constexpr std::uint32_t kBarPaintMs = 100;   // after each move of the progress bar
constexpr std::uint32_t kWanSettleMs = 1500; // between the WAN and the wireless command
constexpr int kWepKeyLength = 5;
constexpr int kWpaKeyLength = 63;

// The security choices in each language, by item index: none, 64-bit WEP, WPA-PSK.
struct SecurityTexts {
    std::int32_t language;
    const char* items[3];
};
const SecurityTexts kSecurityTexts[] = {
    {kEnglish, {"Disable", "64 Bit", "WPA-PSK"}},
    {kFrench, {"Desactive", "64 bits", "WPA-PSK"}},
    {kGerman, {"Deaktivieren", "64 Bit", "WPA-PSK"}},
    {kItalian, {"Disabilitata", "64 Bit", "WPA-PSK"}},
    {kSpanish, {"Deshabilitada", "64 Bit", "WPA-PSK"}},
};

const SecurityTexts& SecurityTextsOf(std::int32_t language) {
    for (const SecurityTexts& t : kSecurityTexts)
        if (t.language == language)
            return t;
    return kSecurityTexts[0];
}

// Puts a value from a dial-up entry into a box. A value longer than the box may hold is not
// used at all (the box keeps what it held): a cut user name or server would look right and
// be wrong.
void Prefill(QLineEdit* box, std::string_view value) {
    const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    if (text.size() > box->maxLength())
        return;
    box->setText(text);
}

// The WAN type guessed from the dial-up entries: L2TP, else PPTP when such an entry exists.
std::int32_t VpnTypeOfEntries(std::int32_t otherwise) {
    if (MyRas().HasVpnEntry(kWanL2tp))
        return kWanL2tp;
    if (MyRas().HasVpnEntry(kWanPptp))
        return kWanPptp;
    return otherwise;
}

} // namespace

// Step 1: the type the router detected (or a guess from the PC's dial-up entries), shown as
// the preselected first choice.
void InternetSettingPage::ShowWanTypeChoice(bool stepDirection) {
    auto* ui = form_.ui();
    WizardState& s = wizardState();
    if (stepDirection) {
        bitmaps::ShowWanDetectionDescription(form_);
        bitmaps::LoadInternetStepMessage(form_, 0);
        s.wanType = kWanPppoe;
        switch (ReadDetectedWanType()) {
        case DetectedWanType::NotDetected:
            s.wanType = MyRas().LoadEntries() ? VpnTypeOfEntries(kWanPppoe) : kWanPppoe;
            break;
        case DetectedWanType::Pppoe:
            s.wanType = kWanPppoe;
            break;
        case DetectedWanType::Dynamic:
            s.wanType = kWanDynamic;
            break;
        case DetectedWanType::NoReading:
            break;
        }
        if (RunStopped())
            return;
        if (s.wanType == kWanDynamic)
            ui->ISWANAllPLDynamicRB->setChecked(true);
        else if (s.wanType == kWanPptp || s.wanType == kWanL2tp)
            ui->ISWANAllPLOtherRB->setChecked(true);
        else
            ui->ISWANAllPLPPPoERB->setChecked(true);
    }
    bitmaps::ShowWanPanel(form_, WanPanel::All);
    bitmaps::LoadInternetStepMessage(form_, 1);
}

// Step 2: the fields of the first choice, or the choice among the other types. Dynamic has
// no fields: the step is passed in the direction of travel.
void InternetSettingPage::ShowWanFields(bool stepDirection) {
    auto* ui = form_.ui();
    WizardState& s = wizardState();
    if (ui->ISWANAllPLDynamicRB->isChecked())
        s.wanType = kWanDynamic;
    else if (ui->ISWANAllPLStaticRB->isChecked())
        s.wanType = kWanStatic;
    else if (ui->ISWANAllPLPPPoERB->isChecked())
        s.wanType = kWanPppoe;
    else if (ui->ISWANAllPLOtherRB->isChecked())
        s.wanType = kWanOther;
    else
        s.wanType = kWanPppoe;

    switch (s.wanType) {
    case kWanDynamic:
        if (stepDirection)
            form_.controller().InternetSettingNext();
        else
            form_.controller().InternetSettingBack();
        return;
    case kWanStatic:
        bitmaps::ShowWanPanel(form_, WanPanel::Static);
        bitmaps::LoadInternetStepMessage(form_, 2);
        break;
    case kWanPppoe:
        bitmaps::ShowWanPanel(form_, WanPanel::Pppoe);
        bitmaps::LoadInternetStepMessage(form_, 2);
        break;
    default:
        bitmaps::ShowWanPanel(form_, WanPanel::Other);
        bitmaps::LoadInternetStepMessage(form_, 1);
        break;
    }

    if (s.wanType == kWanPppoe) {
        WaitPumping(0);
        if (RunStopped())
            return;
        CMyRas::UserName user;
        CMyRas::ServiceName service;
        if (MyRas().LoadEntries() && MyRas().FindPppoeEntry(user, &service)) {
            Prefill(ui->PPPoEUsernameEB, user.view());
            Prefill(ui->ISWANPPPoEServiceEB, service.view());
        }
    }
    if (s.wanType == kWanOther) {
        // The entries as last loaded: none when the PPPoE fields were never shown.
        s.wanType = VpnTypeOfEntries(kWanL2tp);
        if (s.wanType == kWanPptp)
            ui->ISSelectPPTPRB->setChecked(true);
        else
            ui->ISSelectL2TPRB->setChecked(true);
    }
}

// Step 3: the fields of PPTP, L2TP, BigPond or Telia; the VPN account (and the L2TP server)
// prefilled from the PC's entries when entered forward.
void InternetSettingPage::ShowOtherWanFields(bool stepDirection) {
    auto* ui = form_.ui();
    WizardState& s = wizardState();
    bitmaps::LoadInternetStepMessage(form_, 2);
    if (ui->ISSelectPPTPRB->isChecked()) {
        s.wanType = kWanPptp;
        bitmaps::ShowWanPanel(form_, WanPanel::Pptp);
    } else if (ui->ISSelectL2TPRB->isChecked()) {
        s.wanType = kWanL2tp;
        bitmaps::ShowWanPanel(form_, WanPanel::L2tp);
    } else if (ui->ISSelectBigPondRB->isChecked()) {
        s.wanType = kWanBigPond;
        bitmaps::ShowWanPanel(form_, WanPanel::BigPond);
    } else if (ui->ISSelectTeliaRB->isChecked()) {
        s.wanType = kWanTelia;
        bitmaps::ShowWanPanel(form_, WanPanel::Telia);
    } else {
        s.wanType = kWanL2tp;
        bitmaps::ShowWanPanel(form_, WanPanel::L2tp);
    }
    if (!stepDirection)
        return;

    WaitPumping(0);
    if (RunStopped())
        return;
    CMyRas::UserName user;
    if (s.wanType == kWanPptp) {
        if (MyRas().LoadEntries() && MyRas().FindPptpEntry(user))
            Prefill(ui->ISWANPPTPAccountEB, user.view());
    } else if (s.wanType == kWanL2tp) {
        CMyRas::ServiceName server;
        MyRas().LoadEntries();
        if (MyRas().FindL2tpEntry(user, &server)) {
            Prefill(ui->ISWANL2TPAccountEB, user.view());
            Prefill(ui->ISWANL2TPServerIPEB, server.view());
        }
    }
}

// Step 4: network name, channel and security. Every entry starts from "no security".
void InternetSettingPage::ShowWirelessSettings(bool) {
    auto* ui = form_.ui();
    FillSecurityList();
    bitmaps::ShowWlanPanel(form_);
    // The list was reset to "no security" in code, which the list does not report: apply it
    // here, so the page shows what would be sent (no key box for an open network).
    ApplySecurityChoice();
    bitmaps::LoadInternetStepMessage(form_, 3);
    WaitPumping(1);
    if (RunStopped())
        return;
    // A failed page request leaves the failure flag set (Next stays off) and channels 1 to
    // 13 in the list; the list is filled only once per run.
    FillChannelList(*ui->WLANCHCB);
    // A router without channel 6 would leave nothing selected, and the command no channel.
    if (ui->WLANCHCB->currentIndex() < 0 && ui->WLANCHCB->count() > 0)
        ui->WLANCHCB->setCurrentIndex(0);
}

// Step 5: the question before anything is sent.
void InternetSettingPage::ShowConfirmation(bool) {
    bitmaps::ShowConfirmationDescription(form_);
    bitmaps::LoadInternetStepMessage(form_, 4);
}

// Step 6: the WAN, wireless and restart commands, each only after the one before succeeded,
// then pings until the router is back; on success the network-status page takes over.
void InternetSettingPage::SendSettings() {
    auto* ui = form_.ui();
    WizardState& s = wizardState();
    PageController& controller = form_.controller();

    // 1-2. The Next button leaves the page: its normal picture; the sending texts.
    s.hoverState[kHoverInternetNext] = false;
    SetButtonHover(ui->InternetSettingNextBtnIB, false);
    bitmaps::ShowSendingDescription(form_);
    bitmaps::LoadInternetStepMessage(form_, 4);

    // 3. An empty bar.
    ProgressBar bar = controller.InternetProgress();
    const int width = bar.FullWidth();
    const int quarter = width / 4;
    bar.Start();
    WaitPumping(kBarPaintMs);
    if (RunStopped())
        return;

    // 4-5. The WAN settings.
    bool ok = SendWanSettings(form_);
    bar.SetWidth(quarter);
    WaitPumping(kBarPaintMs);
    if (RunStopped())
        return;

    // 6-7. The wireless settings, after the router has taken the WAN settings in.
    if (ok) {
        WaitPumping(kWanSettleMs);
        if (RunStopped())
            return;
        const WirelessSettings sent = ReadWirelessSettings(form_); // for the join code
        ok = SendWirelessSettings(form_);
        RecordAcceptedWireless(sent, ok); // the closing view's join code: only what was taken
    }
    bar.SetWidth(2 * quarter);
    WaitPumping(kBarPaintMs);
    if (RunStopped())
        return;

    // 8. The restart (it waits for the router to go down and come up).
    if (ok) {
        ok = RestartRouter();
        if (RunStopped())
            return;
        bar.SetWidth(3 * quarter);
        WaitPumping(kBarPaintMs);
        if (RunStopped())
            return;
    }

    // 9. The router is back when it answers a ping.
    if (ok)
        ok = PingAddress(s.routerAddress);
    bar.SetWidth(width);
    WaitPumping(kBarPaintMs);
    if (RunStopped())
        return;

    // 11. On to the network check.
    if (ok) {
        form_.BringToFront(ui->NetworkStatusPL);
        s.statusStep = 0;
        controller.NetworkStatusNext();
        return;
    }
    // 12. The page stays here; Back leads to the confirmation, from which Next sends again.
    s.internetStepFailed = true;
    s.errorCode = kErrRouterNoAnswer;
    if (forms().ErrMsgForm != nullptr)
        forms().ErrMsgForm->Open();
}

void InternetSettingPage::ISWANL2TPDHCPRBClick() {
    auto* ui = form_.ui();
    for (QLineEdit* box : {ui->ISWANL2TPIPEB, ui->ISWANL2TPMaskEB, ui->ISWANL2TPGatewayEB}) {
        box->setText(QStringLiteral("0.0.0.0"));
        box->setEnabled(false);
    }
}

void InternetSettingPage::ISWANL2TPStaticIPRBClick() {
    auto* ui = form_.ui();
    for (QLineEdit* box : {ui->ISWANL2TPIPEB, ui->ISWANL2TPMaskEB, ui->ISWANL2TPGatewayEB})
        box->setEnabled(true);
}

void InternetSettingPage::ISWANL2TPDHCPLblClick() {
    QRadioButton* radio = form_.ui()->ISWANL2TPDHCPRB;
    if (radio->isChecked())
        return;
    radio->setChecked(true); // a check in code is not a click: run the click's handler
    ISWANL2TPDHCPRBClick();
}

void InternetSettingPage::ISWANL2TPStaticIPLblClick() {
    QRadioButton* radio = form_.ui()->ISWANL2TPStaticIPRB;
    if (radio->isChecked())
        return;
    radio->setChecked(true);
    ISWANL2TPStaticIPRBClick();
}

void InternetSettingPage::WLANSecurityCBSelect() {
    ClearErrorMarks();
    ApplySecurityChoice();
}

void InternetSettingPage::FillSecurityList() {
    QComboBox* list = form_.ui()->WLANSecurityCB;
    const SecurityTexts& texts = SecurityTextsOf(wizardState().language);
    list->clear();
    for (const char* item : texts.items)
        list->addItem(QString::fromLatin1(item));
    list->setCurrentIndex(0);
}

void InternetSettingPage::ApplySecurityChoice() {
    auto* ui = form_.ui();
    const int choice = ui->WLANSecurityCB->currentIndex();
    ui->WLANEncryptionCB->setVisible(false);
    if (choice == 1 || choice == 2) {
        ui->WLANKeyEB->setVisible(true);
        ui->ISWLANWEPKeyIB->setVisible(true);
        SetKeyLimit(choice == 1 ? kWepKeyLength : kWpaKeyLength);
        if (choice == 1) {
            bitmaps::LoadWepKeyCaption(form_);
            bitmaps::LoadWepKeyDescription(form_, true);
        } else {
            bitmaps::LoadWpaKeyCaption(form_);
            bitmaps::LoadWpaKeyDescription(form_, true);
        }
        return;
    }
    ui->WLANKeyEB->setVisible(false);
    ui->ISWLANWEPKeyIB->setVisible(false);
    ui->KEYDescIB->clearPicture();
}

void InternetSettingPage::SetKeyLimit(int maxLength) {
    QLineEdit* box = form_.ui()->WLANKeyEB;
    // The box shows the remembered key cut to its limit unless the user has changed it since.
    const QString shown = box->text();
    if (fullKey_.left(box->maxLength()) != shown)
        fullKey_ = shown;
    box->setMaxLength(maxLength); // cuts the box's text to the new limit
    const QString kept = fullKey_.left(maxLength);
    if (box->text() != kept)
        box->setText(kept);
}

void RegisterInternetSteps(TMainForm& form) {
    auto page = std::make_shared<InternetSettingPage>(form);
    StepTables& steps = form.controller().steps();
    steps.internet[1] = [page](bool d) { page->ShowWanTypeChoice(d); };
    steps.internet[2] = [page](bool d) { page->ShowWanFields(d); };
    steps.internet[3] = [page](bool d) { page->ShowOtherWanFields(d); };
    steps.internet[4] = [page](bool d) { page->ShowWirelessSettings(d); };
    steps.internet[5] = [page](bool d) { page->ShowConfirmation(d); };
    steps.internet[6] = [page](bool) { page->SendSettings(); };
    steps.validateWanPage = [&form] { return ValidateWanPage(form); };
    steps.validateWlanPage = [&form] { return ValidateWlanPage(form); };
    steps.clearErrorMarks = [] { ClearErrorMarks(); };

    auto* ui = form.ui();
    // The type labels check their radio button (these buttons have no click handler).
    const struct {
        kit::Label* label;
        QRadioButton* radio;
    } labels[] = {
        {ui->ISSelectDynamicLbl, ui->ISWANAllPLDynamicRB},
        {ui->ISSelectStaticLbl, ui->ISWANAllPLStaticRB},
        {ui->ISSelectPPPoELbl, ui->ISWANAllPLPPPoERB},
        {ui->ISSelectOtherLbl, ui->ISWANAllPLOtherRB},
        {ui->ISSelectPPTPLbl, ui->ISSelectPPTPRB},
        {ui->ISSelectL2TPLbl, ui->ISSelectL2TPRB},
        {ui->ISSelectBigPondLbl, ui->ISSelectBigPondRB},
        {ui->ISSelectTeliaLbl, ui->ISSelectTeliaRB},
    };
    for (const auto& l : labels)
        QObject::connect(l.label, &kit::Label::clicked, &form,
                         [radio = l.radio] { radio->setChecked(true); });
    QObject::connect(ui->ISWANL2TPDHCPRB, &QRadioButton::clicked, &form,
                     [page] { page->ISWANL2TPDHCPRBClick(); });
    QObject::connect(ui->ISWANL2TPStaticIPRB, &QRadioButton::clicked, &form,
                     [page] { page->ISWANL2TPStaticIPRBClick(); });
    QObject::connect(ui->ISWANL2TPDHCPLbl, &kit::Label::clicked, &form,
                     [page] { page->ISWANL2TPDHCPLblClick(); });
    QObject::connect(ui->ISWANL2TPStaticIPLbl, &kit::Label::clicked, &form,
                     [page] { page->ISWANL2TPStaticIPLblClick(); });
    // Only the user's choice is reported (`activated`); choices made in code apply themselves.
    QObject::connect(ui->WLANSecurityCB, &QComboBox::activated, &form,
                     [page](int) { page->WLANSecurityCBSelect(); });
}

} // namespace quvo
