/*
 * Drives the three wizard pages and the hover look of their buttons. Each Next or Back handler
 * moves a step counter in the shared wizardState(), closes open dialogs, clears the page, shows
 * the wait cursor and disables the page's buttons. It then runs the routine registered in steps_
 * for the new counter and re-enables the buttons, with Next off when the routine set that page's
 * failed flag. Moves between pages go through HandOverToInternetPage and ReturnToInstallPage.
 * Hover keeps one flag per button in wizardState().hoverState, and hover_ names each button's
 * image and neighbours.
 */
#include "app/PageController.h"

#include "app/Forms.h"
#include "app/MainFrm.h"
#include "app/dialogs/ErrFrm.h"
#include "app/dialogs/ProxyDlg.h"
#include "app/resources/LocalizedBitmaps.h"
#include "ui/Image.h"
#include "ui/ScreenCursor.h"
#include "ui/Shape.h"
#include "ui_MainForm.h"

#include <algorithm>

namespace quvo {
namespace {

// The same value as the titles' brand colour, 0x00518C.
const QColor kProgressColour(0x00, 0x51, 0x8C);

} // namespace

// The fill restarts at width 0 and its own height; SetFraction or SetWidth then grows it from its
// left edge.
void ProgressBar::Start() {
    outline_->setVisible(true);
    fill_->setBrushColor(kProgressColour);
    fill_->setFilled(true);
    fill_->resize(0, fill_->height());
    fill_->setVisible(true);
}

// The clamped fraction is scaled by the outline's width and truncated: on an outline 200 wide,
// 0.333 gives 66, 1.7 gives 200 and -0.2 gives 0.
void ProgressBar::SetFraction(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    fill_->resize(static_cast<int>(outline_->width() * fraction), fill_->height());
}

// The outline's width is the full scale that SetWidth clamps to.
int ProgressBar::FullWidth() const {
    return outline_->width();
}

// The width is in pixels, kept between 0 and the outline's width: 250 on an outline 200 wide gives
// 200.
void ProgressBar::SetWidth(int width) {
    fill_->resize(std::clamp(width, 0, outline_->width()), fill_->height());
}

void ProgressBar::Hide() {
    outline_->setVisible(false);
    fill_->setVisible(false);
}

// This runs inside TMainForm's constructor, where ui() does not build the Internet panels yet, so
// only page buttons are used. Entries are looked up as hover_[button], so their order must follow
// the HoverFlag values. Each entry lists the neighbours whose hover is cleared when this button
// gains it, and how many of them count. For example, Back clears Exit and Next, Next and Exit
// clear only Back, and Finish clears none.
PageController::PageController(TMainForm& form) : form_(form) {
    auto* ui = form.ui();
    const auto none = HoverFlag{};
    hover_ = {{
        {ui->InstallDeviceBackBtnIB, {kHoverInstallExit, kHoverInstallNext}, 2},
        {ui->InstallDeviceNextBtnIB, {kHoverInstallBack, none}, 1},
        {ui->InstallDeviceExitBtnIB, {kHoverInstallBack, none}, 1},
        {ui->InternetSettingBackBtnIB, {kHoverInternetExit, kHoverInternetNext}, 2},
        {ui->InternetSettingNextBtnIB, {kHoverInternetBack, none}, 1},
        {ui->InternetSettingExitBtnIB, {kHoverInternetBack, none}, 1},
        {ui->NetworkStatusBackBtnIB, {kHoverStatusExit, kHoverStatusNext}, 2},
        {ui->NetworkStatusNextBtnIB, {kHoverStatusBack, none}, 1},
        {ui->NetworkStatusExitBtnIB, {kHoverStatusBack, none}, 1},
        {ui->NetworkStatusStep2ImgIB, {none, none}, 0},
    }};
}

// A step with no registered routine is skipped, so its failed flag stays false and Next stays
// enabled.
void PageController::Run(const StepRoutine& routine, bool direction) {
    if (routine)
        routine(direction);
}

// Either dialog pointer may be null, and a null one is skipped. The proxy dialog is closed only
// when asked, which happens on status-page moves.
void PageController::CloseDialogs(bool alsoProxyNotice) {
    Forms& w = forms();
    if (w.ErrMsgForm != nullptr && w.ErrMsgForm->isVisible())
        w.ErrMsgForm->close();
    if (alsoProxyNotice && w.ProxySettingDlg != nullptr && w.ProxySettingDlg->isVisible())
        w.ProxySettingDlg->close();
}

// Everything the install steps may show is hidden, the progress bar included, so the step that
// runs shows only what it turns on.
void PageController::ClearInstallPage() {
    auto* ui = form_.ui();
    for (QWidget* w : {static_cast<QWidget*>(ui->InstallDeviceStep1IB),
                       static_cast<QWidget*>(ui->InstallDeviceStep2IB),
                       static_cast<QWidget*>(ui->InstallDeviceStep3IB),
                       static_cast<QWidget*>(ui->InstallDeviceP1DescIB),
                       static_cast<QWidget*>(ui->InstallDeviceP2DescIB),
                       static_cast<QWidget*>(ui->InstallDeviceP3DescIB),
                       static_cast<QWidget*>(ui->InstallDeviceP4MsgIB)})
        w->setVisible(false);
    InstallProgress().Hide();
}

// Hides the three descriptions and all nine input panels that BuildInternetFields moves onto the
// page. The ui() call builds those panels first if they do not exist yet.
void PageController::ClearInternetPage() {
    auto* ui = form_.ui();
    for (QWidget* w : {static_cast<QWidget*>(ui->InternetSettingP0DescIB),
                       static_cast<QWidget*>(ui->InternetSettingP4Desc1IB),
                       static_cast<QWidget*>(ui->InternetSettingP4Desc2IB),
                       static_cast<QWidget*>(ui->ISWANAllPL),
                       static_cast<QWidget*>(ui->ISWANStaticPL),
                       static_cast<QWidget*>(ui->ISWANPPPoEPL),
                       static_cast<QWidget*>(ui->ISWANOtherPL),
                       static_cast<QWidget*>(ui->ISWANPPTPPL),
                       static_cast<QWidget*>(ui->ISWANL2TPPL),
                       static_cast<QWidget*>(ui->ISWANBigPondPL),
                       static_cast<QWidget*>(ui->ISWANTeliaPL),
                       static_cast<QWidget*>(ui->ISWLANPL)})
        w->setVisible(false);
}

// Only the three error marks are hidden; any other status-page content stays as the last step left
// it.
void PageController::ClearStatusPage() {
    auto* ui = form_.ui();
    ui->NetworkStatusISPErrIB->setVisible(false);
    ui->NetworkStatusWANErrIB->setVisible(false);
    ui->NetworkStatusLANErrIB->setVisible(false);
}

// Any page other than the install and Internet pages, including nullptr, gets the status page's
// buttons.
PageController::PageButtons PageController::ButtonsOf(QWidget* page) const {
    auto* ui = form_.ui();
    if (page == ui->InstallDevicePL)
        return {ui->InstallDeviceExitBtnIB, ui->InstallDeviceBackBtnIB, ui->InstallDeviceNextBtnIB};
    if (page == ui->InternetSettingPL)
        return {ui->InternetSettingExitBtnIB, ui->InternetSettingBackBtnIB,
                ui->InternetSettingNextBtnIB};
    return {ui->NetworkStatusExitBtnIB, ui->NetworkStatusBackBtnIB, ui->NetworkStatusNextBtnIB};
}

// All three buttons stay off while a step runs, so a click that arrives while the step pumps
// events cannot start another move.
void PageController::DisableButtons(QWidget* page) {
    const PageButtons b = ButtonsOf(page);
    b.exit->setEnabled(false);
    b.back->setEnabled(false);
    b.next->setEnabled(false);
}

// Exit always comes back on, and the caller decides Back and Next. The Default cursor undoes the
// Wait cursor the caller set.
void PageController::EnableAfterStep(QWidget* page, bool backEnabled, bool nextEnabled) {
    const PageButtons b = ButtonsOf(page);
    b.exit->setEnabled(true);
    b.back->setEnabled(backEnabled);
    b.next->setEnabled(nextEnabled);
    kit::SetScreenCursor(kit::CursorShape::Default);
}

// The table is indexed by the step itself, so install[0] is never run. Forward from step 5 leaves
// the page, and any other count, or step 5 going back, does nothing.
void PageController::RunInstallStep(bool direction) {
    const int step = wizardState().installStep;
    if (step >= 1 && step <= 4)
        Run(steps_.install[static_cast<std::size_t>(step)], direction);
    else if (step == 5 && direction)
        HandOverToInternetPage();
}

// The counter moves first, so the routine that runs is the new step's; start-up enters here with 0
// and runs step 1. Back stays off on step 1, and Next stays off when the routine set
// installStepFailed.
void PageController::InstallDeviceNext() {
    WizardState& s = wizardState();
    s.installStep += 1;
    s.installStepFailed = false;
    CloseDialogs(false);
    ClearInstallPage();
    kit::SetScreenCursor(kit::CursorShape::Wait);
    DisableButtons(form_.ui()->InstallDevicePL);
    RunInstallStep(true);
    EnableAfterStep(form_.ui()->InstallDevicePL, s.installStep != 1, !s.installStepFailed);
}

// Going below step 1 puts the counter back to 1 and returns at once: the page stays cleared and
// the buttons keep their state. ReturnToInstallPage enters with 5, so step 4 runs backwards.
void PageController::InstallDeviceBack() {
    WizardState& s = wizardState();
    s.installStep -= 1;
    s.installStepFailed = false;
    CloseDialogs(false);
    ClearInstallPage();
    if (s.installStep <= 0) {
        s.installStep = 1;
        return;
    }
    kit::SetScreenCursor(kit::CursorShape::Wait);
    DisableButtons(form_.ui()->InstallDevicePL);
    RunInstallStep(false);
    EnableAfterStep(form_.ui()->InstallDevicePL, s.installStep != 1, !s.installStepFailed);
}

// The Next button's hover look is cleared because the page under the pointer changes. With
// internetStep reset to 0, InternetSettingNext moves to step 1 and runs it.
void PageController::HandOverToInternetPage() {
    auto* ui = form_.ui();
    RestoreButton(kHoverInstallNext);
    bitmaps::ShowWanDetectionDescription(form_);
    bitmaps::LoadInternetStepMessage(form_, 0);
    form_.BringToFront(ui->InternetSettingPL);
    wizardState().internetStep = 0;
    InternetSettingNext();
}

// The table is indexed by the step. Step 0 going back leaves for the install page, and step 6 runs
// only going forward.
void PageController::RunInternetStep(bool direction) {
    const int step = wizardState().internetStep;
    if (step == 0 && !direction)
        ReturnToInstallPage();
    else if (step >= 1 && step <= 5)
        Run(steps_.internet[static_cast<std::size_t>(step)], direction);
    else if (step == 6 && direction)
        Run(steps_.internet[6], true);
}

// A failed check returns before the counter moves, so the user stays on the same fields; the error
// marks were already cleared just before it. Step 3 exists only for WAN types from kWanPptp up.
// With a lower type, Next on step 2 checks step 2's fields, moves to 3 and is bumped to 4. With
// kWanPptp or above, step 2's fields are not checked, but step 3's are.
void PageController::InternetSettingNext() {
    WizardState& s = wizardState();
    auto* ui = form_.ui();
    CloseDialogs(false);
    if (steps_.clearErrorMarks)
        steps_.clearErrorMarks();
    // The input gate checks the fields of the step being left.
    const bool wanFields = (s.internetStep == 2 && s.wanType < kWanPptp) || s.internetStep == 3;
    if (wanFields && steps_.validateWanPage && !steps_.validateWanPage())
        return;
    if (s.internetStep == 4 && steps_.validateWlanPage && !steps_.validateWlanPage())
        return;
    ClearInternetPage();
    s.internetStep += 1;
    s.internetStepFailed = false;
    kit::SetScreenCursor(kit::CursorShape::Wait);
    DisableButtons(ui->InternetSettingPL);
    InternetProgress().Hide();
    if (s.internetStep == 3 && s.wanType < kWanPptp)
        s.internetStep = 4;
    RunInternetStep(true);
    EnableAfterStep(ui->InternetSettingPL, true, !s.internetStepFailed);
}

// Going back checks no fields. With a WAN type below kWanPptp, Back from step 4 gives 3, which is
// lowered to 2 so that step 3 is skipped again.
void PageController::InternetSettingBack() {
    WizardState& s = wizardState();
    auto* ui = form_.ui();
    CloseDialogs(false);
    if (steps_.clearErrorMarks)
        steps_.clearErrorMarks();
    ClearInternetPage();
    s.internetStep -= 1;
    s.internetStepFailed = false;
    kit::SetScreenCursor(kit::CursorShape::Wait);
    DisableButtons(ui->InternetSettingPL);
    InternetProgress().Hide();
    if (s.internetStep == 3 && s.wanType < kWanPptp)
        s.internetStep = 2;
    RunInternetStep(false);
    EnableAfterStep(ui->InternetSettingPL, true, !s.internetStepFailed);
}

// The counter is set to 5 so that InstallDeviceBack lowers it to 4 and reruns step 4 backwards.
void PageController::ReturnToInstallPage() {
    RestoreButton(kHoverInternetBack);
    form_.BringToFront(form_.ui()->InstallDevicePL);
    wizardState().installStep = 5;
    InstallDeviceBack();
}

// Next is shown again on every move, whatever the last step left. Step 3 closes the window and
// returns before the buttons are re-enabled.
void PageController::NetworkStatusNext() {
    WizardState& s = wizardState();
    auto* ui = form_.ui();
    s.statusStep += 1;
    s.statusStepFailed = false;
    CloseDialogs(true);
    ClearStatusPage();
    kit::SetScreenCursor(kit::CursorShape::Wait);
    DisableButtons(ui->NetworkStatusPL);
    ui->NetworkStatusNextBtnIB->setVisible(true);
    if (s.statusStep == 1 || s.statusStep == 2) {
        Run(steps_.status[static_cast<std::size_t>(s.statusStep)], true);
    } else if (s.statusStep == 3) {
        // The cursor goes back to normal so that it does not outlive the window.
        kit::SetScreenCursor(kit::CursorShape::Default);
        CloseProgram();
        return;
    }
    EnableAfterStep(ui->NetworkStatusPL, true, !s.statusStepFailed);
}

// Landing on 0 or 1 does not rerun a status step. installStep becomes 4, InstallDeviceNext raises
// it to 5 and HandOverToInternetPage opens the Internet page at step 1.
void PageController::NetworkStatusBack() {
    WizardState& s = wizardState();
    auto* ui = form_.ui();
    s.statusStep -= 1;
    s.statusStepFailed = false;
    CloseDialogs(true);
    ClearStatusPage();
    kit::SetScreenCursor(kit::CursorShape::Wait);
    DisableButtons(ui->NetworkStatusPL);
    if (s.statusStep == 0 || s.statusStep == 1) {
        RestoreButton(kHoverStatusBack);
        s.installStep = 4;
        s.internetStep = 0;
        InstallDeviceNext();
    }
    EnableAfterStep(ui->NetworkStatusPL, true, !s.statusStepFailed);
}

// Closing the main window runs its closeEvent, which stops the run and hides both dialogs.
void PageController::CloseProgram() {
    form_.close();
}

// Only a button shown as hovered is redrawn, so repeated calls cost nothing.
void PageController::RestoreButton(HoverFlag button) {
    bool& flag = wizardState().hoverState[button];
    if (!flag)
        return;
    flag = false;
    SetButtonHover(hover_[button].image, false);
}

// Neighbours are cleared first, so only one of a page's buttons looks hovered. For example, moving
// from Next to Back on the install page clears Exit and Next, then sets Back once.
void PageController::ButtonMouseMove(HoverFlag button) {
    const HoverButton& b = hover_[button];
    for (int i = 0; i < b.neighbourCount; ++i)
        RestoreButton(b.neighbours[static_cast<std::size_t>(i)]);
    bool& flag = wizardState().hoverState[button];
    if (flag)
        return;
    flag = true;
    SetButtonHover(b.image, true);
}

// Moving over a page's background or panel clears all of that page's buttons; on the status page
// Finish is cleared too.
void PageController::BackgroundMouseMove(QWidget* page) {
    auto* ui = form_.ui();
    if (page == ui->InstallDevicePL) {
        for (HoverFlag f : {kHoverInstallBack, kHoverInstallNext, kHoverInstallExit})
            RestoreButton(f);
    } else if (page == ui->InternetSettingPL) {
        for (HoverFlag f : {kHoverInternetBack, kHoverInternetNext, kHoverInternetExit})
            RestoreButton(f);
    } else {
        for (HoverFlag f : {kHoverStatusBack, kHoverStatusNext, kHoverStatusExit,
                            kHoverStatusFinish})
            RestoreButton(f);
    }
}

// Each call makes a fresh view over the page's two shapes. The bar's state lives in the shapes, so
// every copy sees the same bar.
ProgressBar PageController::InstallProgress() const {
    return {form_.ui()->InstallDevice100SB, form_.ui()->InstallDevicePercentSB};
}

// The Internet page's bar, which every Internet move hides before its step runs.
ProgressBar PageController::InternetProgress() const {
    return {form_.ui()->InternetSetting100SB, form_.ui()->InternetSettingPercentSB};
}

} // namespace quvo
