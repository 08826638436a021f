// The error dialog and the proxy notice: what they show for a code, their OK recovery,
// the password entry and its link, the close box, Escape, dragging by the title bar, and a
// show by the window system that must keep what the user typed.
#include "state/ErrorCode.h"
#include "support/Wizard.h"

#include <QClipboard>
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
    // The program opens the error dialog for a code, as a failing step does.
    void ShowError(int code) {
        wizardState().errorCode = code;
        w.err->Open();
        (void)QTest::qWaitForWindowExposed(w.err.get());
    }
    void ShowProxyNotice() {
        w.proxy->Open();
        (void)QTest::qWaitForWindowExposed(w.proxy.get());
    }
    // Types text that a keyboard layout produces, one key event per character.
    static void Type(QWidget* box, const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, static_cast<Qt::Key>(c.toUpper().unicode()),
                                QString(c), Qt::NoModifier);
    }
    // Escape through the window system, as the user presses it in the dialog.
    static void PressEscape(QDialog* dialog) {
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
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
    QTest::keyClicks(e()->InputEB, "  s3cret\t ");
    const QString typed = e()->InputEB->text();
    ASSERT_FALSE(typed.isEmpty());
    EXPECT_EQ(e()->InputEB->displayText(), QString(typed.size(), '*')); // what the user sees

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

    // Typing stops at the 30 characters a password can have; all 30 are used.
    ShowError(kErrWrongPassword);
    QTest::keyClicks(e()->InputEB, QString(35, 'k'));
    EXPECT_EQ(e()->InputEB->displayText(), QString(30, '*'));
    QTest::mouseClick(e()->OKBBtn, Qt::LeftButton);
    EXPECT_EQ(wizardState().adminPassword.view(), std::string(30, 'k'));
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
        w.err->Open();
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

TEST_F(Dialogs, PageActionClosesAnOpenDialogAndEnablesTheMainWindow) {
    ShowError(kErrNoRouter);
    ASSERT_FALSE(w.main->isEnabled());
    w.controller().InstallDeviceNext();
    EXPECT_FALSE(w.err->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
    wizardState().proxyUrl = "http://p:1";
    ShowProxyNotice();
    ASSERT_FALSE(w.main->isEnabled());
    w.controller().NetworkStatusNext();
    EXPECT_FALSE(w.proxy->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
}

TEST_F(Dialogs, EscapeActsAsTheCloseBox) {
    // With the password box focused, on the error dialog and on the proxy notice.
    ShowError(kErrWrongPassword);
    QTest::keyClicks(e()->InputEB, "abc");
    PressEscape(w.err.get());
    EXPECT_FALSE(w.err->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
    EXPECT_EQ(wizardState().errorCode, kErrWrongPassword);
    EXPECT_EQ(detections, 0);
    EXPECT_TRUE(wizardState().adminPassword.empty());

    wizardState().proxyUrl = "http://p:1";
    wizardState().statusStep = 1;
    ShowProxyNotice();
    PressEscape(w.proxy.get());
    EXPECT_FALSE(w.proxy->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
    EXPECT_EQ(statusChecks, 0);
}

TEST_F(Dialogs, ShownAgainByTheWindowSystemKeepsWhatTheUserTyped) {
    ShowError(kErrWrongPassword);
    QTest::keyClicks(e()->InputEB, "half-typed");
    // Minimised and restored, then hidden and shown by the window system.
    w.err->showMinimized();
    w.err->showNormal();
    QApplication::processEvents();
    w.err->hide();
    w.err->show();
    QApplication::processEvents();
    EXPECT_EQ(e()->InputEB->text(), "half-typed");
    EXPECT_TRUE(e()->InputEB->isVisible());
    EXPECT_FALSE(w.main->isEnabled());

    // The help text that the link brought stays too (the code's own picture differs).
    w.ClickDialog(w.err.get(), e()->RBMsgLbl);
    ASSERT_TRUE(Shows(e()->MsgIB, kEnglish, "ERRIDLOGINEN"));
    w.err->showMinimized();
    w.err->showNormal();
    w.err->hide();
    w.err->show();
    QApplication::processEvents();
    EXPECT_TRUE(Shows(e()->MsgIB, kEnglish, "ERRIDLOGINEN"));
    EXPECT_FALSE(e()->InputEB->isVisible());
    EXPECT_EQ(wizardState().errorCode, kErrForgotPassword);

    // Opened again by the program, it starts afresh.
    ShowError(kErrWrongPassword);
    EXPECT_TRUE(e()->InputEB->text().isEmpty());
    EXPECT_TRUE(Shows(e()->MsgIB, kEnglish, "ERRIDPWDEN"));
}

TEST_F(Dialogs, PasswordBoxTakesOnlyCharactersThatCanBeSent) {
    ShowError(kErrWrongPassword);
    QLineEdit* box = e()->InputEB;
    // Typed: the Latin-1 letters go in, the euro sign and the Greek letter do not.
    Type(box, QString::fromUtf8("pä€ßλ"));
    EXPECT_EQ(box->text(), QString::fromUtf8("päß"));
    EXPECT_EQ(box->displayText(), "***");
    // Pasted: text with a character outside is refused whole, text without goes in.
    QApplication::clipboard()->setText(QString::fromUtf8("x€y"));
    ASSERT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("x€y"));
    QTest::keySequence(w.err->windowHandle(), QKeySequence::Paste);
    EXPECT_EQ(box->text(), QString::fromUtf8("päß"));
    QApplication::clipboard()->setText(QString::fromUtf8("é1"));
    QTest::keySequence(w.err->windowHandle(), QKeySequence::Paste);
    EXPECT_EQ(box->text(), QString::fromUtf8("päßé1"));

    QTest::mouseClick(e()->OKBBtn, Qt::LeftButton);
    const std::string_view stored = wizardState().adminPassword.view();
    EXPECT_EQ(stored, "p\xe4\xdf\xe9"
                      "1"); // one byte each, as sent
    EXPECT_EQ(stored.find('?'), std::string_view::npos);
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
    ShowProxyNotice();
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

    ShowProxyNotice();
    w.ClickDialog(w.proxy.get(), p->CaptionXIB);
    EXPECT_FALSE(w.proxy->isVisible());
    EXPECT_TRUE(w.main->isEnabled());
    EXPECT_EQ(statusChecks, 1);
}

} // namespace
} // namespace quvo::test
