// The error dialog and the proxy notice: what they show for a code, their OK recovery,
// the password entry and its link, the close box and dragging by the title bar.
#include "state/ErrorCode.h"
#include "support/Wizard.h"

#include <QTest>
#include <gtest/gtest.h>

namespace quvo::test {
namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        w.Show();
        // Detection on install step 4 records its runs and succeeds by staying put.
        w.controller().steps().install[4] = [this](bool) { ++detections; };
        w.controller().steps().status[1] = [this](bool) { ++statusChecks; };
        w.controller().steps().internet[1] = [this](bool d) { internetOne += d ? 0 : 1; };
    }
    void ShowError(int code) {
        wizardState().errorCode = code;
        w.err->show();
        (void)QTest::qWaitForWindowExposed(w.err.get());
    }
    Ui::ErrMsgForm* e() { return w.err->ui(); }

    Wizard w;
    int detections = 0;
    int statusChecks = 0;
    int internetOne = 0;
};

TEST_F(Dialogs, WrongPasswordAsksForItAndRetriesWithTheTrimmedEntry) {
    ShowError(kErrWrongPassword);
    EXPECT_FALSE(w.main->isEnabled());
    EXPECT_TRUE(Shows(e()->MsgIB, kEnglish, "ERRIDPWDEN"));
    EXPECT_TRUE(e()->InputEB->isVisible());
    EXPECT_TRUE(e()->RBMsgLbl->isVisible());
    EXPECT_EQ(e()->InputEB->echoMode(), QLineEdit::Password);
    EXPECT_EQ(e()->InputEB->maxLength(), 30);
    QTest::keyClicks(e()->InputEB, "  s3cret\t ");

    QTest::mouseClick(e()->OKBBtn, Qt::LeftButton);
    EXPECT_FALSE(w.err->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
    EXPECT_EQ(wizardState().adminPassword.view(), "s3cret");
    EXPECT_EQ(wizardState().installStep, 4);
    EXPECT_EQ(detections, 1);

    // The box is empty each time; an entry of blanks stores an empty password.
    ShowError(kErrWrongPassword);
    EXPECT_TRUE(e()->InputEB->text().isEmpty());
    QTest::keyClicks(e()->InputEB, "   ");
    QTest::keyClick(e()->InputEB, Qt::Key_Return); // OK is the default button
    EXPECT_TRUE(wizardState().adminPassword.empty());
    EXPECT_EQ(detections, 2);
}

TEST_F(Dialogs, PasswordLinkShowsLoginHelpAndOkThenOnlyCloses) {
    ShowError(kErrWrongPassword);
    w.ClickDialog(w.err.get(), e()->RBMsgLbl); // through the message picture above it
    EXPECT_EQ(wizardState().errorCode, kErrForgotPassword);
    EXPECT_FALSE(e()->InputEB->isVisible());
    EXPECT_FALSE(e()->RBMsgLbl->isVisible());
    EXPECT_TRUE(Shows(e()->MsgIB, kEnglish, "ERRIDLOGINEN"));
    EXPECT_TRUE(w.err->isVisible());

    QTest::mouseClick(e()->OKBBtn, Qt::LeftButton);
    EXPECT_FALSE(w.err->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
    EXPECT_EQ(detections, 0);
}

TEST_F(Dialogs, OkRunsTheRecoveryOfTheCode) {
    const struct {
        int code;
        const char* message;
        int detections;
        int statusChecks;
        bool toInternetPage;
    } cases[] = {
        {kErrNoRouter, "ERRIDLANEN", 1, 0, false},
        {kErrWanDown, "ERRIDWANEN", 1, 0, false},
        {kErrLoginNoAnswer, "ERRIDLANEN", 1, 0, false},
        {kErrPcNeedsDhcp, "ERRIDDHCPEN", 1, 0, false},
        {kErrPcNeedsDhcpOld, "ERRIDDHCPEN", 0, 0, false},
        {kErrPcNoDhcpServer, "ERRIDLOGINEN", 0, 0, false},
        {kErrRouterNoAnswer, "ERRIDLANEN", 0, 0, false},
        {kErrStatusNoLogin, "ERRIDLANEN", 0, 1, false},
        {kErrStatusWanDown, "ERRIDWANEN", 0, 1, false},
        {kErrStatusBadSettings, "ERRNSSETTINGEN", 0, 0, true},
        {kErrStatusNoDns, "ERRNSDNSEN", 0, 0, true},
        {kErrStatusSupport, "ERRNSSUPPORTEN", 0, 0, false},
    };
    for (const auto& c : cases) {
        detections = statusChecks = internetOne = 0;
        wizardState().installStep = 4;
        wizardState().statusStep = 1;
        w.main->BringToFront(w.ui()->NetworkStatusPL);
        ShowError(c.code);
        EXPECT_TRUE(Shows(e()->MsgIB, kEnglish, c.message)) << c.code;
        QTest::mouseClick(e()->OKBBtn, Qt::LeftButton);
        EXPECT_TRUE(w.main->isEnabled());
        EXPECT_EQ(detections, c.detections) << c.code;
        EXPECT_EQ(statusChecks, c.statusChecks) << c.code;
        EXPECT_EQ(internetOne, c.toInternetPage ? 1 : 0) << c.code;
        if (c.toInternetPage) {
            EXPECT_EQ(w.main->FrontPage(), w.ui()->InternetSettingPL);
            EXPECT_EQ(wizardState().internetStep, 1) << c.code;
        }
    }
}

TEST_F(Dialogs, RepairRunsBeforeTheRetry) {
    std::vector<std::string> order;
    w.err->repairTcpIp = [&] { order.push_back("repair"); };
    w.controller().steps().install[4] = [&](bool) { order.push_back("detect"); };
    ShowError(kErrPcNeedsDhcp);
    QTest::mouseClick(e()->OKBBtn, Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"repair", "detect"}));
}

TEST_F(Dialogs, CloseBoxOnlyClosesAndLeavesTheFailedStep) {
    w.controller().steps().install[4] = [this](bool) {
        wizardState().installStepFailed = true;
        wizardState().errorCode = kErrNoRouter;
        w.err->show();
    };
    wizardState().installStep = 3;
    w.controller().InstallDeviceNext();
    ASSERT_TRUE(w.err->isVisible());
    EXPECT_FALSE(w.main->isEnabled());
    (void)QTest::qWaitForWindowExposed(w.err.get());
    w.ClickDialog(w.err.get(), e()->CaptionXIB);
    EXPECT_FALSE(w.err->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
    EXPECT_EQ(wizardState().installStep, 4);
    EXPECT_EQ(wizardState().errorCode, kErrNoRouter);
    EXPECT_FALSE(w.ui()->InstallDeviceNextBtnIB->isEnabled());
    EXPECT_TRUE(w.ui()->InstallDeviceBackBtnIB->isEnabled());
    EXPECT_TRUE(w.ui()->InstallDeviceExitBtnIB->isEnabled());
}

TEST_F(Dialogs, PageActionClosesAnOpenDialog) {
    ShowError(kErrNoRouter);
    w.controller().InstallDeviceNext();
    EXPECT_FALSE(w.err->isVisible());
    wizardState().proxyUrl = "http://p:1";
    w.proxy->show();
    w.controller().NetworkStatusNext();
    EXPECT_FALSE(w.proxy->isVisible());
}

TEST_F(Dialogs, DraggingByTheTitleBarMovesTheDialog) {
    ShowError(kErrNoRouter);
    QWindow* win = w.err->windowHandle();
    const QPoint start = w.err->pos();
    const QPoint grip(100, 10);

    QTest::mousePress(win, Qt::LeftButton, {}, grip);
    QTest::mouseRelease(win, Qt::LeftButton, {}, grip);
    EXPECT_EQ(w.err->pos(), start);

    QTest::mousePress(win, Qt::LeftButton, {}, grip);
    QTest::mouseMove(win, grip + QPoint(30, 20));
    QApplication::processEvents();
    EXPECT_EQ(w.err->pos(), start + QPoint(30, 20));
    QTest::mouseRelease(win, Qt::LeftButton, {}, grip + QPoint(30, 20));

    const QPoint after = w.err->pos();
    QTest::mouseMove(win, grip + QPoint(60, 40));
    QApplication::processEvents();
    EXPECT_EQ(w.err->pos(), after);

    // Reopened where it was left.
    QTest::mouseClick(e()->OKBBtn, Qt::LeftButton);
    ShowError(kErrNoRouter);
    EXPECT_EQ(w.err->pos(), after);
}

TEST_F(Dialogs, ProxyNoticeShowsTheServerAndOkRunsTheCheckAgain) {
    wizardState().proxyUrl = "http://proxy.example.net:3128";
    w.proxy->show();
    (void)QTest::qWaitForWindowExposed(w.proxy.get());
    auto* p = w.proxy->ui();
    EXPECT_FALSE(w.main->isEnabled());
    EXPECT_TRUE(Shows(p->MsgIB, kEnglish, "ERRNSPROXYEN"));
    EXPECT_EQ(p->InputEB->text(), "proxy.example.net:3128");
    EXPECT_TRUE(p->InputEB->isReadOnly());
    EXPECT_FALSE(p->InputEB->isEnabled());

    wizardState().statusStep = 1;
    QTest::mouseClick(p->OKBBtn, Qt::LeftButton);
    EXPECT_FALSE(w.proxy->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
    EXPECT_EQ(wizardState().statusStep, 1);
    EXPECT_EQ(statusChecks, 1);

    w.proxy->show();
    w.ClickDialog(w.proxy.get(), p->CaptionXIB);
    EXPECT_FALSE(w.proxy->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
    EXPECT_EQ(statusChecks, 1);
}

} // namespace
} // namespace quvo::test
