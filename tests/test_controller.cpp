// The page controller on the real forms: step walks, the frame around each step, page
// hand-overs, the input gate, closing, the progress bar and the hover highlighting.
#include "app/resources/LocalizedBitmaps.h"
#include "support/Wizard.h"
#include "ui/ScreenCursor.h"
#include "ui/Shape.h"

#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quvo::test {
namespace {

// Each test gets a fresh Wizard, shown in SetUp, and calls collects step-routine runs in the order
// they happen.
class Controller : public ::testing::Test {
protected:
    void SetUp() override { w.Show(); }

    // Records each call of a step routine as "page:step:direction".
    StepRoutine Record(const std::string& page, int step) {
        // The lambda holds copies of page and step, so it stays valid after Record returns. It
        // writes into this fixture's calls, which lives as long as the Wizard that runs it. d is
        // true when the step is entered by Next.
        return [this, page, step](bool d) {
            calls.push_back(page + ":" + std::to_string(step) + (d ? ":next" : ":back"));
        };
    }
    // Install step 4 as a successful detection: it moves on by itself.
    void DetectionSucceeds() {
        // The routine calls InstallDeviceNext from inside the step. The controller therefore moves
        // past step 4 on its own, which the hand-over tests show as installStep 5 and internet
        // step 1.
        c().steps().install[4] = [this](bool d) {
            calls.push_back(std::string("install:4") + (d ? ":next" : ":back"));
            c().InstallDeviceNext();
        };
    }
    PageController& c() { return w.controller(); }
    Ui::MainForm* ui() { return w.ui(); }

    Wizard w;
    std::vector<std::string> calls;
};

// Each Next or Back swaps the step pictures and then sets the buttons. Back is enabled only after
// step 1.
TEST_F(Controller, InstallPageWalksItsStepsAndSetsButtonsAfterEach) {
    w.Click(ui()->InstallDeviceNextBtnIB);
    EXPECT_EQ(wizardState().installStep, 2);
    EXPECT_TRUE(ui()->InstallDeviceStep2IB->isVisible());
    EXPECT_FALSE(ui()->InstallDeviceStep1IB->isVisible());
    EXPECT_TRUE(ui()->InstallDeviceBackBtnIB->isEnabled());

    w.Click(ui()->InstallDeviceBackBtnIB);
    EXPECT_EQ(wizardState().installStep, 1);
    EXPECT_TRUE(ui()->InstallDeviceStep1IB->isVisible());
    EXPECT_FALSE(ui()->InstallDeviceBackBtnIB->isEnabled());

    // A direct Back on step 1 stays on step 1 and runs nothing.
    c().InstallDeviceBack();
    EXPECT_EQ(wizardState().installStep, 1);

    // Step 4 has no routine here: the frame runs around nothing.
    w.Click(ui()->InstallDeviceNextBtnIB);
    // Steps 2 and 3 have no routines either. When step 4 is reached, Next stays enabled because
    // nothing reported a failure.
    w.Click(ui()->InstallDeviceNextBtnIB);
    EXPECT_TRUE(ui()->InstallDeviceStep3IB->isVisible());
    w.Click(ui()->InstallDeviceNextBtnIB);
    EXPECT_EQ(wizardState().installStep, 4);
    EXPECT_FALSE(ui()->InstallDeviceStep3IB->isVisible());
    EXPECT_TRUE(ui()->InstallDeviceNextBtnIB->isEnabled());
}

TEST_F(Controller, DoubleClickOnAButtonIsOneClick) {
    // The window system delivers press, release, double-click press, release.
    const QPoint at = ui()->InstallDeviceNextBtnIB->mapTo(
        w.main.get(), ui()->InstallDeviceNextBtnIB->rect().center());
    // The centre is mapped into main-window coordinates because the events go to the main window's
    // handle, not to the button.
    QTest::mouseDClick(w.main->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    // The double-click counts as one click, so the step advances by one, not two.
    EXPECT_EQ(wizardState().installStep, 2);
    // A later single click still counts.
    w.Click(ui()->InstallDeviceNextBtnIB);
    EXPECT_EQ(wizardState().installStep, 3);
}

// The routine checks, while it runs, that the wait cursor shows and all three buttons are
// disabled. It then reports a failure.
TEST_F(Controller, StepRunsWithWaitCursorAndDisabledButtonsAndFailureDisablesNext) {
    bool checked = false;
    c().steps().install[2] = [&](bool d) {
        EXPECT_TRUE(d);
        EXPECT_EQ(kit::ScreenCursorShape(), kit::CursorShape::Wait);
        EXPECT_FALSE(ui()->InstallDeviceExitBtnIB->isEnabled());
        EXPECT_FALSE(ui()->InstallDeviceBackBtnIB->isEnabled());
        EXPECT_FALSE(ui()->InstallDeviceNextBtnIB->isEnabled());
        checked = true;
        wizardState().installStepFailed = true;
    };
    w.Click(ui()->InstallDeviceNextBtnIB);
    // ASSERT stops here if the routine never ran, because the checks inside it would then not have
    // happened.
    ASSERT_TRUE(checked);
    EXPECT_EQ(kit::ScreenCursorShape(), kit::CursorShape::Default);
    EXPECT_TRUE(ui()->InstallDeviceExitBtnIB->isEnabled());
    EXPECT_TRUE(ui()->InstallDeviceBackBtnIB->isEnabled());
    // After a failed step, Exit and Back come back but Next stays disabled.
    EXPECT_FALSE(ui()->InstallDeviceNextBtnIB->isEnabled());

    // A click on the disabled Next does nothing; Back clears the failure.
    w.Click(ui()->InstallDeviceNextBtnIB);
    EXPECT_EQ(wizardState().installStep, 2);
    w.Click(ui()->InstallDeviceBackBtnIB);
    EXPECT_EQ(wizardState().installStep, 1);
    // Going back clears the failure flag, which is what re-enables Next.
    EXPECT_FALSE(wizardState().installStepFailed);
    EXPECT_TRUE(ui()->InstallDeviceNextBtnIB->isEnabled());
}

TEST_F(Controller, SuccessfulDetectionHandsOverToInternetStepOne) {
    DetectionSucceeds();
    c().steps().internet[1] = Record("internet", 1);
    wizardState().installStep = 3;
    // Hovering first highlights Next, so the check below shows that the hand-over clears that
    // highlight.
    w.MoveOver(ui()->InstallDeviceNextBtnIB);
    w.Click(ui()->InstallDeviceNextBtnIB);
    // Step 3's Next runs detection on step 4. Detection moves on by itself, so the internet page's
    // step 1 runs next, in the forward direction.
    EXPECT_EQ(calls, (std::vector<std::string>{"install:4:next", "internet:1:next"}));
    EXPECT_EQ(w.main->FrontPage(), ui()->InternetSettingPL);
    EXPECT_EQ(wizardState().installStep, 5);
    EXPECT_EQ(wizardState().internetStep, 1);
    EXPECT_TRUE(Shows(ui()->InternetSettingStepMsgIB, kEnglish, "ISSTEP0MSGEN"));
    // The button that started the move does not stay highlighted.
    EXPECT_FALSE(wizardState().hoverState[kHoverInstallNext]);
    EXPECT_TRUE(Shows(ui()->InstallDeviceNextBtnIB, kEnglish, "BTNNEXTEN"));
    EXPECT_TRUE(ui()->InternetSettingNextBtnIB->isEnabled());
    EXPECT_TRUE(ui()->InternetSettingBackBtnIB->isEnabled());
}

// With Dynamic IP chosen, internet step 2 passes straight through in whichever direction it was
// entered. The recorded calls show that step 3's routine never runs on either path.
TEST_F(Controller, DynamicChoiceSkipsToWirelessAndBackReturnsToTheChoice) {
    DetectionSucceeds();
    c().steps().internet[1] = Record("internet", 1);
    // The Dynamic IP choice has no fields: its step moves on in the direction it came.
    c().steps().internet[2] = [this](bool d) {
        calls.push_back(d ? "internet:2:next" : "internet:2:back");
        d ? c().InternetSettingNext() : c().InternetSettingBack();
    };
    c().steps().internet[3] = Record("internet", 3);
    c().steps().internet[4] = Record("internet", 4);
    wizardState().installStep = 3;
    w.Click(ui()->InstallDeviceNextBtnIB);
    wizardState().wanType = kWanDynamic;
    // Clears the install and internet step 1 records from the hand-over, so only the clicks below
    // are compared.
    calls.clear();

    w.Click(ui()->InternetSettingNextBtnIB);
    EXPECT_EQ(wizardState().internetStep, 4);
    EXPECT_EQ(calls, (std::vector<std::string>{"internet:2:next", "internet:4:next"}));

    calls.clear();
    w.Click(ui()->InternetSettingBackBtnIB);
    EXPECT_EQ(wizardState().internetStep, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"internet:2:back", "internet:1:back"}));
}

TEST_F(Controller, FailedInputCheckLeavesEverythingAsItWas) {
    int cleared = 0;
    bool wanValid = false;
    bool wlanValid = false;
    c().steps().clearErrorMarks = [&] { ++cleared; };
    c().steps().validateWanPage = [&] { return wanValid; };
    c().steps().validateWlanPage = [&] { return wlanValid; };
    c().steps().internet[3] = Record("internet", 3);
    c().steps().internet[4] = {}; // the wireless step would ask a router for its channels
    c().steps().internet[5] = Record("internet", 5);
    // Puts the internet page in front on step 2 with the Static IP panel showing, without walking
    // there through the earlier steps.
    w.main->BringToFront(ui()->InternetSettingPL);
    wizardState().internetStep = 2;
    wizardState().wanType = kWanStatic;
    ui()->ISWANStaticPL->setVisible(true);

    w.Click(ui()->InternetSettingNextBtnIB);
    EXPECT_EQ(wizardState().internetStep, 2);
    EXPECT_TRUE(ui()->ISWANStaticPL->isVisible());
    EXPECT_TRUE(ui()->InternetSettingNextBtnIB->isEnabled());
    // The error marks were cleared once. No step routine ran, the step and panel are as before,
    // and Next is still enabled.
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(calls.empty());

    wanValid = true;
    w.Click(ui()->InternetSettingNextBtnIB);
    EXPECT_EQ(wizardState().internetStep, 4); // Static IP has no step 3
    // Step 4's routine is empty, so reaching it adds no call.
    EXPECT_TRUE(calls.empty());

    w.Click(ui()->InternetSettingNextBtnIB);
    // On step 4 the wireless check gates Next in the same way the WAN check did on step 2.
    EXPECT_EQ(wizardState().internetStep, 4);
    wlanValid = true;
    w.Click(ui()->InternetSettingNextBtnIB);
    EXPECT_EQ(wizardState().internetStep, 5);
    EXPECT_EQ(calls.back(), "internet:5:next");
}

TEST_F(Controller, BackOnInternetStepOneRunsDetectionAgainAndReturns) {
    DetectionSucceeds();
    c().steps().internet[1] = Record("internet", 1);
    wizardState().installStep = 3;
    w.Click(ui()->InstallDeviceNextBtnIB);
    calls.clear();

    w.Click(ui()->InternetSettingBackBtnIB);
    // Back on internet step 1 runs detection again in the back direction. Because detection moves
    // on by itself, control returns to internet step 1 going forward.
    EXPECT_EQ(calls, (std::vector<std::string>{"install:4:back", "internet:1:next"}));
    EXPECT_EQ(w.main->FrontPage(), ui()->InternetSettingPL);
    EXPECT_EQ(wizardState().internetStep, 1);

    // When detection fails the install-device page stays in front on step 4.
    c().steps().install[4] = [](bool) { wizardState().installStepFailed = true; };
    w.Click(ui()->InternetSettingBackBtnIB);
    EXPECT_EQ(w.main->FrontPage(), ui()->InstallDevicePL);
    EXPECT_EQ(wizardState().installStep, 4);
    // The failed detection leaves Next disabled on the install page.
    EXPECT_FALSE(ui()->InstallDeviceNextBtnIB->isEnabled());
}

TEST_F(Controller, StatusBackReturnsToWanDetectionAndStatusEndCloses) {
    c().steps().internet[1] = Record("internet", 1);
    c().steps().status[1] = Record("status", 1);
    c().steps().status[2] = Record("status", 2);
    w.main->BringToFront(ui()->NetworkStatusPL);
    wizardState().statusStep = 0;
    c().NetworkStatusNext();
    c().NetworkStatusNext();
    // statusStep starts at 0, so the two direct calls run status steps 1 and 2 in turn.
    EXPECT_EQ(calls, (std::vector<std::string>{"status:1:next", "status:2:next"}));

    calls.clear();
    w.Click(ui()->NetworkStatusBackBtnIB);
    // Back on the status page goes to the internet page and reruns only its step 1 forward,
    // leaving installStep at 5.
    EXPECT_EQ(calls, (std::vector<std::string>{"internet:1:next"}));
    EXPECT_EQ(w.main->FrontPage(), ui()->InternetSettingPL);
    EXPECT_EQ(wizardState().installStep, 5);

    wizardState().statusStep = 2;
    c().NetworkStatusNext();
    // Next on the last status step closes the main window.
    EXPECT_FALSE(w.main->isVisible());
}

TEST_F(Controller, ExitAndFinishButtonsCloseTheProgram) {
    w.Click(ui()->InstallDeviceExitBtnIB);
    EXPECT_FALSE(w.main->isVisible());

    // The first window is already closed, so the Finish click needs a second Wizard.
    Wizard again;
    again.Show();
    again.main->BringToFront(again.ui()->NetworkStatusPL);
    // Shows the step-2 picture, which the click below treats as Finish, closing the window.
    bitmaps::ShowStatusStep2(*again.main);
    again.Click(again.ui()->NetworkStatusStep2ImgIB);
    EXPECT_FALSE(again.main->isVisible());
}

TEST_F(Controller, ProgressBarFillsFractionsAndIsHiddenByTheNextStep) {
    ProgressBar bar = c().InstallProgress();
    bar.Start();
    EXPECT_TRUE(ui()->InstallDevice100SB->isVisible());
    EXPECT_TRUE(ui()->InstallDevicePercentSB->isVisible());
    // Start shows both bars with the fill at zero width and in the colour (0, 81, 140).
    EXPECT_EQ(ui()->InstallDevicePercentSB->width(), 0);
    EXPECT_EQ(ui()->InstallDevicePercentSB->brushColor(), QColor(0, 81, 140));
    bar.SetFraction(0.5);
    // A fraction of 0.5 gives a fill 165 pixels wide.
    EXPECT_EQ(ui()->InstallDevicePercentSB->width(), 165);
    w.Click(ui()->InstallDeviceNextBtnIB);
    // Moving to the next step hides both bars.
    EXPECT_FALSE(ui()->InstallDevice100SB->isVisible());
    EXPECT_FALSE(ui()->InstallDevicePercentSB->isVisible());
}

TEST_F(Controller, HoverHighlightsOneButtonAndRestoresNeighboursAndBackground) {
    auto* next = ui()->InstallDeviceNextBtnIB;
    auto* exit = ui()->InstallDeviceExitBtnIB;
    auto* back = ui()->InstallDeviceBackBtnIB;
    w.Click(next); // step 2: Back is enabled
    const auto& hover = wizardState().hoverState;

    // An offset of (-100, 200) from the background widget lands on plain background, so no button
    // starts highlighted.
    w.MoveOver(ui()->InstallDeviceBG0IB, {-100, 200});
    // pictureChanges counts image swaps, so this baseline shows how many swaps the hover causes.
    const int before = next->pictureChanges();
    w.MoveOver(next);
    EXPECT_TRUE(hover[kHoverInstallNext]);
    EXPECT_TRUE(Shows(next, kEnglish, "BTNNEXTOVEREN"));
    EXPECT_EQ(next->pictureChanges(), before + 2); // emptied, then loaded
    w.MoveOver(next, {3, 1});
    EXPECT_EQ(next->pictureChanges(), before + 2); // not reloaded on every movement

    w.MoveOver(back);
    // Moving to Back takes the highlight and the hover picture away from Next.
    EXPECT_FALSE(hover[kHoverInstallNext]);
    EXPECT_TRUE(hover[kHoverInstallBack]);
    EXPECT_TRUE(Shows(next, kEnglish, "BTNNEXTEN"));
    EXPECT_TRUE(Shows(back, kEnglish, "BTNBACKOVEREN"));

    w.MoveOver(exit); // Exit's neighbour is Back
    EXPECT_FALSE(hover[kHoverInstallBack]);
    EXPECT_TRUE(hover[kHoverInstallExit]);

    w.MoveOver(ui()->InstallDeviceBG0IB, {-100, 200}); // plain background
    EXPECT_FALSE(hover[kHoverInstallExit]);
    EXPECT_TRUE(Shows(exit, kEnglish, "BTNEXITEN"));
}

// A disabled button takes no highlight and acts as page background, so moving onto it clears
// Back's highlight and restores Back's normal picture.
TEST_F(Controller, DisabledButtonActsAsPageBackground) {
    c().steps().install[2] = [](bool) { wizardState().installStepFailed = true; };
    w.Click(ui()->InstallDeviceNextBtnIB);
    ASSERT_FALSE(ui()->InstallDeviceNextBtnIB->isEnabled());
    w.MoveOver(ui()->InstallDeviceBackBtnIB);
    ASSERT_TRUE(wizardState().hoverState[kHoverInstallBack]);

    w.MoveOver(ui()->InstallDeviceNextBtnIB);
    EXPECT_FALSE(wizardState().hoverState[kHoverInstallNext]);
    EXPECT_FALSE(wizardState().hoverState[kHoverInstallBack]);
    EXPECT_TRUE(Shows(ui()->InstallDeviceBackBtnIB, kEnglish, "BTNBACKEN"));
}

TEST_F(Controller, FinishButtonHasNoNeighboursAndBackgroundRestoresIt) {
    w.main->BringToFront(ui()->NetworkStatusPL);
    bitmaps::ShowStatusStep2(*w.main);
    w.MoveOver(ui()->NetworkStatusStep2ImgIB);
    EXPECT_TRUE(wizardState().hoverState[kHoverStatusFinish]);
    EXPECT_TRUE(Shows(ui()->NetworkStatusStep2ImgIB, kEnglish, "BTNLASTEXITOVEREN"));
    w.MoveOver(ui()->NetworkStatusBackBtnIB);
    // Moving onto Back leaves Finish highlighted, because Finish has no neighbours to clear it.
    EXPECT_TRUE(wizardState().hoverState[kHoverStatusFinish]);
    w.MoveOver(ui()->NetworkStatusBG0IB, {-100, 200});
    EXPECT_FALSE(wizardState().hoverState[kHoverStatusFinish]);
    EXPECT_FALSE(wizardState().hoverState[kHoverStatusBack]);
    // Only the plain background clears the Finish highlight, and it clears Back's as well.
    EXPECT_TRUE(Shows(ui()->NetworkStatusStep2ImgIB, kEnglish, "BTNLASTEXITEN"));
}

} // namespace
} // namespace quvo::test
