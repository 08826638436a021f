// The internet-setting page on the real form against the router simulator on loopback: the
// detected type and its preselection, the prefill from the PC's connection profiles, the
// L2TP address choice, the wireless security choice and channel list, and the sending step
// with its progress, its order of commands, its failures and a window closed under way.
#include "app/resources/LocalizedBitmaps.h"
#include "base/RunStop.h"
#include "host/MyRas.h"
#include "host/linux/Phonebook.h"
#include "router/RouterCommands.h"
#include "state/ErrorCode.h"
#include "steps/InputValidation.h"
#include "support/LoopbackRouter.h"
#include "support/Wizard.h"
#include "ui/Shape.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace quvo::test {
namespace {

// Drives the internet-setting page of a shown Wizard by clicks and keys against a LoopbackRouter,
// then checks the page's widgets, the shared wizard state and the requests the router recorded.
// The fixture points the connection-profile folder at a temporary directory and resets MyRas, so
// the profiles AddProfile writes are the only ones the page can load. It also swaps the
// router-detection step for a failure and the network-check step for a counter. Start builds a
// router, hands it to the wizard and runs step 1, after which Next and Back move the page through
// steps 1 to 6.
const char kL2tpService[] = "org.freedesktop.NetworkManager.l2tp";
// The service-type value that marks a VPN profile as PPTP rather than L2TP.
const char kPptpService[] = "org.freedesktop.NetworkManager.pptp";

// Builds a PPPoE keyfile with a user name and a service but no password line.
std::string PppoeProfile(const std::string& user, const std::string& service) {
    return "[connection]\nid=DSL\ntype=pppoe\n\n[ethernet]\n\n[pppoe]\nusername=" + user +
           "\nservice=" + service + "\n";
}

// Builds a VPN keyfile whose service-type tells the page which kind it is; the gateway is what the
// page puts in the server box.
std::string VpnProfile(const char* serviceType, const std::string& user,
                       const std::string& gateway) {
    return "[connection]\nid=VPN\ntype=vpn\n\n[vpn]\ngateway=" + gateway + "\nuser=" + user +
           "\nservice-type=" + serviceType + "\n";
}

// Records every width the progress fill takes.
class WidthRecorder : public QObject {
public:
    // Installed on the fill itself, so every resize of it passes through eventFilter.
    explicit WidthRecorder(QWidget* fill) { fill->installEventFilter(this); }
    std::vector<int> widths;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            widths.push_back(static_cast<QWidget*>(watched)->width());
        // false lets the resize go on to the fill; the recorder only watches.
        return false;
    }
};

class InternetPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator binds to the loopback device and the pings need a raw or ping
        // socket: both need root here.
        if (geteuid() != 0)
            GTEST_SKIP() << "the simulator on loopback and the pings need root";
        ASSERT_TRUE(profiles.isValid());
        // Profiles are read from the folder this variable names, so each test sees only its own
        // files.
        qputenv(kProfilesDirVariable, profiles.path().toUtf8());
        MyRas() = CMyRas{}; // nothing loaded yet in this run
        w.Show();
        // These tests stay on this page and never leave loopback: going back to the router
        // detection or on to the network check would reach other networks.
        c().steps().install[4] = [](bool) { ADD_FAILURE() << "router detection ran"; };
        // Counts hand-overs to the network check instead of running it, so tests can require one
        // or none.
        c().steps().status[1] = [this](bool) { ++statusChecks; };
        ClearErrorMarks();
    }
    void TearDown() override {
        ClearErrorMarks();
        // Later tests must not read this test's folder, which goes with the fixture.
        qunsetenv(kProfilesDirVariable);
    }

    void AddProfile(const QString& name, const std::string& text) {
        // The same name gives the same file, so adding a profile under an existing name replaces
        // it.
        QFile f(profiles.filePath(name + QStringLiteral(".nmconnection")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // Starts a router with these options and enters step 1 the way the install page hands
    // over to this page.
    bool Start(const QStringList& options) {
        // Gateway and DNS are both loopback, so what the page sends stays on this machine.
        router = std::make_unique<LoopbackRouter>(
            options + QStringList{QStringLiteral("--gateway"), QStringLiteral("127.0.0.1"),
                                  QStringLiteral("--dns"), QStringLiteral("127.0.0.1")});
        // A router that failed to start is reported with its error and Start returns false, so
        // ASSERT_TRUE(Start(...)) ends the test.
        if (!router->ok()) {
            ADD_FAILURE() << router->error().toStdString();
            return false;
        }
        router->UseInWizard();
        // Page to the front and step 0 then Next, as the install page hands over; Start succeeds
        // only if that lands on step 1.
        w.main->BringToFront(ui()->InternetSettingPL);
        wizardState().internetStep = 0;
        c().InternetSettingNext();
        return wizardState().internetStep == 1;
    }
    void Next() { w.Click(ui()->InternetSettingNextBtnIB); }
    void Back() { w.Click(ui()->InternetSettingBackBtnIB); }
    // Cleared first, then typed key by key, so the box's length limit and edit signals act as for
    // a user.
    void Type(QLineEdit* box, const char* utf8) {
        box->clear();
        QTest::keyClicks(box, QString::fromUtf8(utf8));
    }
    // The user picks a security choice from the list with the keyboard.
    void ChooseSecurity(int index) {
        QComboBox* list = ui()->WLANSecurityCB;
        // One arrow key per entry until the list shows index.
        while (list->currentIndex() < index)
            QTest::keyClick(list, Qt::Key_Down);
        while (list->currentIndex() > index)
            QTest::keyClick(list, Qt::Key_Up);
    }
    // From step 1 with Dynamic preselected to the wireless step.
    void ToWirelessStep() {
        // Dynamic has no fields step, so one Next goes from step 1 to 4.
        Next();
        ASSERT_EQ(wizardState().internetStep, 4);
    }
    bool ErrorDialogShown() const { return w.err->isVisible(); }

    PageController& c() { return w.controller(); }
    Ui::MainForm* ui() { return w.ui(); }

    QTemporaryDir profiles;
    Wizard w;
    std::unique_ptr<LoopbackRouter> router;
    int statusChecks = 0;
};

TEST_F(InternetPage, DetectedTypeAndProfilesPreselectTheChoices) {
    struct Case {
        const char* detect;
        const char* profile; // "l2tp", "pptp" or ""
        QRadioButton* first;
        std::int32_t wanType;
        QRadioButton* other; // after Other is taken in step 2
    };
    // Detection decides when it found something: PPPoE detected keeps PPPoE despite an L2TP
    // profile. When it found nothing, a VPN profile preselects Other and then its own type in step
    // 2; without one, PPPoE is preselected.
    const Case cases[] = {
        {"undetected", "l2tp", ui()->ISWANAllPLOtherRB, kWanL2tp, ui()->ISSelectL2TPRB},
        {"undetected", "pptp", ui()->ISWANAllPLOtherRB, kWanPptp, ui()->ISSelectPPTPRB},
        {"undetected", "", ui()->ISWANAllPLPPPoERB, kWanPppoe, nullptr},
        {"pppoe", "l2tp", ui()->ISWANAllPLPPPoERB, kWanPppoe, nullptr},
        {"dynamic", "", ui()->ISWANAllPLDynamicRB, kWanDynamic, nullptr},
        {"none", "", ui()->ISWANAllPLPPPoERB, kWanPppoe, nullptr}, // silent: no error
    };
    for (const Case& k : cases) {
        // Old profiles are removed so only this case's profile exists.
        for (const QString& f : QDir(profiles.path()).entryList(QDir::Files))
            QFile::remove(profiles.filePath(f));
        if (std::string(k.profile) == "l2tp")
            AddProfile(QStringLiteral("office"),
                       VpnProfile(kL2tpService, "l2tp-user", "vpn.example"));
        if (std::string(k.profile) == "pptp")
            AddProfile(QStringLiteral("office"), VpnProfile(kPptpService, "pptp-user", "10.9.9.9"));
        // Reset so the page loads this case's profile from disk again.
        MyRas() = CMyRas{};
        ASSERT_TRUE(Start({QStringLiteral("--detect"), QString::fromLatin1(k.detect)}));
        EXPECT_TRUE(k.first->isChecked()) << k.detect << " " << k.profile;
        EXPECT_EQ(wizardState().wanType, k.wanType) << k.detect << " " << k.profile;
        EXPECT_TRUE(ui()->ISWANAllPL->isVisible());
        EXPECT_TRUE(Shows(ui()->InternetSettingStepMsgIB, kEnglish, "ISSTEP1MSGEN"));
        EXPECT_TRUE(ui()->InternetSettingNextBtnIB->isEnabled());
        EXPECT_FALSE(ErrorDialogShown());
        if (k.other != nullptr) {
            Next();
            EXPECT_TRUE(ui()->ISWANOtherPL->isVisible());
            EXPECT_TRUE(k.other->isChecked()) << k.profile;
        }
    }

    // The L2TP preselection leads to its fields, with the account and server prefilled.
    for (const QString& f : QDir(profiles.path()).entryList(QDir::Files))
        QFile::remove(profiles.filePath(f));
    AddProfile(QStringLiteral("office"), VpnProfile(kL2tpService, "l2tp-user", "vpn.example"));
    MyRas() = CMyRas{};
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("undetected")}));
    // Step 1 to 2 with Other, then 2 to 3 with L2TP, whose account and server come from the
    // profile's user and gateway.
    Next();
    Next();
    EXPECT_EQ(wizardState().internetStep, 3);
    EXPECT_TRUE(ui()->ISWANL2TPPL->isVisible());
    EXPECT_EQ(ui()->ISWANL2TPAccountEB->text(), QStringLiteral("l2tp-user"));
    EXPECT_EQ(ui()->ISWANL2TPServerIPEB->text(), QStringLiteral("vpn.example"));
}

TEST_F(InternetPage, OtherWithoutLoadedProfilesPreselectsL2tp) {
    AddProfile(QStringLiteral("office"), VpnProfile(kPptpService, "pptp-user", "10.9.9.9"));
    // PPPoE is detected and the label click then takes Other; step 2 preselects L2TP though the
    // only profile on disk is PPTP.
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("pppoe")}));
    w.Click(ui()->ISSelectOtherLbl);
    EXPECT_TRUE(ui()->ISWANAllPLOtherRB->isChecked());
    Next();
    EXPECT_EQ(wizardState().internetStep, 2);
    EXPECT_TRUE(ui()->ISSelectL2TPRB->isChecked());
    EXPECT_EQ(wizardState().wanType, kWanL2tp);
    // Choosing PPTP by its label leads to PPTP's fields, its account from the profile.
    w.Click(ui()->ISSelectPPTPLbl);
    Next();
    EXPECT_TRUE(ui()->ISWANPPTPPL->isVisible());
    EXPECT_EQ(wizardState().wanType, kWanPptp);
    EXPECT_EQ(ui()->ISWANPPTPAccountEB->text(), QStringLiteral("pptp-user"));
}

TEST_F(InternetPage, DynamicPassesTheFieldsStepBothWays) {
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("dynamic")}));
    Next();
    EXPECT_EQ(wizardState().internetStep, 4);
    EXPECT_TRUE(ui()->ISWLANPL->isVisible());
    EXPECT_TRUE(ui()->InternetSettingNextBtnIB->isEnabled());
    Back();
    EXPECT_EQ(wizardState().internetStep, 1);
    EXPECT_TRUE(ui()->ISWANAllPL->isVisible());
    EXPECT_TRUE(ui()->ISWANAllPLDynamicRB->isChecked());
    EXPECT_TRUE(ui()->InternetSettingBackBtnIB->isEnabled());
    EXPECT_TRUE(ui()->InternetSettingNextBtnIB->isEnabled());
}

TEST_F(InternetPage, PppoeProfileFillsUserAndServiceEachTimeButNeverThePassword) {
    AddProfile(QStringLiteral("dsl"), PppoeProfile("home@isp.example", "ISP-Broadband"));
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("pppoe")}));
    // Both boxes hold typed text before step 2 is entered: the profile replaces the user name but
    // leaves the password.
    ui()->PPPoEPasswordEB->setText(QStringLiteral("typed"));
    ui()->PPPoEUsernameEB->setText(QStringLiteral("typed"));
    Next();
    EXPECT_TRUE(ui()->ISWANPPPoEPL->isVisible());
    EXPECT_EQ(ui()->PPPoEUsernameEB->text(), QStringLiteral("home@isp.example"));
    EXPECT_EQ(ui()->ISWANPPPoEServiceEB->text(), QStringLiteral("ISP-Broadband"));
    EXPECT_EQ(ui()->PPPoEPasswordEB->text(), QStringLiteral("typed"));

    Next();
    ASSERT_EQ(wizardState().internetStep, 4);
    // Changed at step 4, overwritten when Back re-enters step 2: the prefill runs on each entry.
    ui()->PPPoEUsernameEB->setText(QStringLiteral("changed"));
    Back();
    EXPECT_EQ(wizardState().internetStep, 2);
    EXPECT_EQ(ui()->PPPoEUsernameEB->text(), QStringLiteral("home@isp.example"));

    // A profile value longer than its box is not cut into it: the box keeps its text.
    const std::string longUser(ui()->PPPoEUsernameEB->maxLength() + 1, 'u');
    AddProfile(QStringLiteral("dsl"), PppoeProfile(longUser, "Other-Service"));
    ui()->PPPoEUsernameEB->setText(QStringLiteral("mine"));
    // Next and Back re-enter step 2 and run the prefill again: the service fits and is taken, the
    // user name is too long and is not.
    Next();
    Back();
    EXPECT_EQ(ui()->PPPoEUsernameEB->text(), QStringLiteral("mine"));
    EXPECT_EQ(ui()->ISWANPPPoEServiceEB->text(), QStringLiteral("Other-Service"));
}

TEST_F(InternetPage, L2tpAddressChoiceByLabelOrRadio) {
    w.main->BringToFront(ui()->InternetSettingPL);
    // No sending here: the L2TP panel is shown directly, as step 3 would show it.
    ui()->ISWANL2TPPL->setVisible(true);
    QLineEdit* boxes[] = {ui()->ISWANL2TPIPEB, ui()->ISWANL2TPMaskEB, ui()->ISWANL2TPGatewayEB};
    ASSERT_TRUE(ui()->ISWANL2TPDHCPRB->isChecked());

    // The label selects the static radio, and the boxes turn on, each showing 0.0.0.0.
    w.Click(ui()->ISWANL2TPStaticIPLbl);
    EXPECT_TRUE(ui()->ISWANL2TPStaticIPRB->isChecked());
    for (QLineEdit* b : boxes) {
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->text(), QStringLiteral("0.0.0.0"));
        b->setText(QStringLiteral("10.1.1.1"));
    }
    w.Click(ui()->ISWANL2TPDHCPLbl);
    EXPECT_TRUE(ui()->ISWANL2TPDHCPRB->isChecked());
    for (QLineEdit* b : boxes) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->text(), QStringLiteral("0.0.0.0"));
    }
    w.Click(ui()->ISWANL2TPStaticIPRB);
    for (QLineEdit* b : boxes) {
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->text(), QStringLiteral("0.0.0.0"));
    }
}

TEST_F(InternetPage, SecurityChoiceKeepsTheKeyAndEveryEntryShowsAnOpenNetwork) {
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("dynamic")}));
    ToWirelessStep();
    QLineEdit* key = ui()->WLANKeyEB;
    QComboBox* list = ui()->WLANSecurityCB;
    // Three entries, starting on Disable, with the key box hidden.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Disable"));
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(key->isHidden());

    ChooseSecurity(2);
    EXPECT_FALSE(key->isHidden());
    EXPECT_EQ(key->maxLength(), 63);
    EXPECT_TRUE(Shows(ui()->ISWLANWEPKeyIB, kEnglish, "WPAKEYEN"));
    EXPECT_TRUE(Shows(ui()->KEYDescIB, kEnglish, "WPAKEYDESCEN"));
    Type(key, "long passphrase");
    // WEP limits the box to 5, so it shows the first five characters; choosing WPA again brings
    // the whole passphrase back, so the page keeps the longer key aside.
    ChooseSecurity(1);
    EXPECT_EQ(key->maxLength(), 5);
    EXPECT_EQ(key->text(), QStringLiteral("long "));
    EXPECT_TRUE(Shows(ui()->KEYDescIB, kEnglish, "WEPKEYDESCEN"));
    ChooseSecurity(2);
    EXPECT_EQ(key->text(), QStringLiteral("long passphrase"));
    // A key edited under the shorter limit is the key from then on.
    ChooseSecurity(1);
    Type(key, "abcde");
    ChooseSecurity(2);
    EXPECT_EQ(key->text(), QStringLiteral("abcde"));

    // A failed check marks the key; another choice clears the mark and the error hint.
    Type(key, "short");
    // "short" is under WPA's eight characters, so Next stays at step 4 with one mark and the error
    // hint.
    Next();
    EXPECT_EQ(wizardState().internetStep, 4);
    EXPECT_EQ(ErrorMarkCount(), 1);
    EXPECT_TRUE(Shows(ui()->KEYDescIB, kEnglish, "WPAKEYDESCERREN"));
    // Another choice removes the mark and shows that choice's normal hint.
    ChooseSecurity(1);
    EXPECT_EQ(ErrorMarkCount(), 0);
    EXPECT_TRUE(Shows(ui()->KEYDescIB, kEnglish, "WEPKEYDESCEN"));

    // Back from the confirmation: the choice is "Disable" again, shown as such.
    ChooseSecurity(2);
    Type(key, "a good passphrase");
    Next();
    ASSERT_EQ(wizardState().internetStep, 5);
    // Back from confirmation resets the choice to Disable and hides the key box and its pictures,
    // and the settings read from the form agree; the passphrase is still there once WPA is chosen
    // again.
    Back();
    EXPECT_EQ(wizardState().internetStep, 4);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(key->isHidden());
    EXPECT_TRUE(ui()->ISWLANWEPKeyIB->isHidden());
    EXPECT_FALSE(ui()->KEYDescIB->hasPicture());
    EXPECT_EQ(ReadWirelessSettings(*w.main).securityIndex, 0);
    ChooseSecurity(2);
    EXPECT_EQ(key->text(), QStringLiteral("a good passphrase"));
    EXPECT_TRUE(ui()->WLANEncryptionCB->isHidden());
}

TEST_F(InternetPage, SecurityListSpeaksTheWindowsLanguage) {
    // A router of its own, since Start is not used and only the wireless step runs.
    LoopbackRouter r;
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    Wizard french(kFrench);
    french.Show();
    r.UseInWizard();
    // Runs the wireless step's entry directly on the French window; the list's three texts come
    // from that window's language.
    french.controller().steps().internet[4](true);
    QComboBox* list = french.ui()->WLANSecurityCB;
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Desactive"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("64 bits"));
    EXPECT_EQ(list->itemText(2), QStringLiteral("WPA-PSK"));
    EXPECT_EQ(list->currentIndex(), 0);
}

TEST_F(InternetPage, ChannelListIsFilledOnceAndAlwaysHasASelection) {
    struct Case {
        const char* mask;
        int count;
        const char* selected;
    };
    // A fresh window for each mask, each with its own router; the mask sets the list's length and
    // the selected channel.
    for (const Case& k : {Case{"7FF", 11, "6"}, Case{"1F", 5, "1"}}) {
        Wizard fresh;
        fresh.Show();
        // Detection must not run: only the wireless step talks to this router.
        fresh.controller().steps().install[4] = [](bool) { ADD_FAILURE() << "detection ran"; };
        LoopbackRouter r({QStringLiteral("--channel-mask"), QString::fromLatin1(k.mask)});
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        r.UseInWizard();
        fresh.controller().steps().internet[4](true);
        QComboBox* channels = fresh.ui()->WLANCHCB;
        EXPECT_EQ(channels->count(), k.count) << k.mask;
        EXPECT_EQ(channels->currentText(), QString::fromLatin1(k.selected)) << k.mask;
        EXPECT_EQ(ReadWirelessSettings(*fresh.main).channel, k.selected);
        // Running the step again, with false, sends no second /sysinfo.htm request.
        fresh.controller().steps().internet[4](false);
        EXPECT_EQ(r.Requests("/sysinfo.htm").size(), 1u);
    }
}

TEST_F(InternetPage, FailedChannelPageOnlyDisablesNextUntilTheStepRunsAgain) {
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("dynamic"),
                       QStringLiteral("--fault"), QStringLiteral("close@sysinfo")}));
    Next();
    EXPECT_EQ(wizardState().internetStep, 4);
    // The failed channel request disables only Next: no dialog, the error code set, and a list of
    // 13 channels with 6 selected.
    EXPECT_FALSE(ui()->InternetSettingNextBtnIB->isEnabled());
    EXPECT_FALSE(ErrorDialogShown());
    EXPECT_EQ(wizardState().errorCode, kErrRouterNoAnswer);
    EXPECT_EQ(ui()->WLANCHCB->count(), 13);
    EXPECT_EQ(ui()->WLANCHCB->currentText(), QStringLiteral("6"));
    // Leaving and re-entering step 4 turns Next on again without a second request to the router.
    Back();
    Next();
    EXPECT_EQ(wizardState().internetStep, 4);
    EXPECT_TRUE(ui()->InternetSettingNextBtnIB->isEnabled());
    EXPECT_EQ(router->Requests("/sysinfo.htm").size(), 1u);
}

TEST_F(InternetPage, DoubleClickOnNextAtTheWirelessStepMovesOneStep) {
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("dynamic")}));
    ToWirelessStep();
    QWidget* next = ui()->InternetSettingNextBtnIB;
    // A double click at the button's centre, mapped into window coordinates so it lands on the
    // button.
    QTest::mouseDClick(w.main->windowHandle(), Qt::LeftButton, {},
                       next->mapTo(w.main.get(), next->rect().center()));
    // Gives both clicks' events time to be handled.
    QTest::qWait(50);
    EXPECT_EQ(wizardState().internetStep, 5);
    EXPECT_TRUE(router->Requests("/cgi-bin/").empty());
}

TEST_F(InternetPage, SendingStoresExactlyWhatWasTypedThenHandsOverToTheNetworkCheck) {
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("pppoe")}));
    Next();
    // Each text holds blanks and & = # % +, signs with a meaning in a query string, to show they
    // reach the router unchanged.
    Type(ui()->PPPoEUsernameEB, "user name&=#%+");
    Type(ui()->PPPoEPasswordEB, "p&s=w#r%d+ x");
    Type(ui()->ISWANPPPoEServiceEB, "svc &=#%+");
    Next();
    ASSERT_EQ(wizardState().internetStep, 4);
    Type(ui()->WLANSSIDEB, "My &=#%+ net");
    ChooseSecurity(1);
    Type(ui()->WLANKeyEB, "&=#%+");
    const QString channel = ui()->WLANCHCB->currentText();
    Next();
    ASSERT_EQ(wizardState().internetStep, 5);
    // Step 5 is the confirmation: nothing has been sent yet.
    EXPECT_TRUE(Shows(ui()->InternetSettingP4Desc1IB, kEnglish, "ISP4MSG1EN"));
    EXPECT_TRUE(router->Requests("/cgi-bin/").empty());

    // Started now so only the sending's widths are recorded.
    WidthRecorder bar(ui()->InternetSettingPercentSB);
    // With the pointer resting on Next, its hover state is set; after the hand-over it must be
    // cleared and the plain picture shown.
    w.MoveOver(ui()->InternetSettingNextBtnIB, {3, 2});
    ASSERT_TRUE(wizardState().hoverState[kHoverInternetNext]);
    Next();

    EXPECT_EQ(wizardState().internetStep, 6);
    EXPECT_FALSE(wizardState().internetStepFailed);
    EXPECT_FALSE(ErrorDialogShown());
    EXPECT_EQ(w.main->FrontPage(), ui()->NetworkStatusPL);
    EXPECT_EQ(wizardState().statusStep, 1);
    EXPECT_EQ(statusChecks, 1);
    EXPECT_FALSE(wizardState().hoverState[kHoverInternetNext]);
    EXPECT_TRUE(Shows(ui()->InternetSettingNextBtnIB, kEnglish, "BTNNEXTEN"));
    // Zero widths are dropped; what remains is four rising stages ending at 330.
    std::erase(bar.widths, 0);
    EXPECT_EQ(bar.widths, (std::vector<int>{82, 164, 246, 330}));

    const std::vector<std::string> commands = router->Requests("/cgi-bin/");
    ASSERT_EQ(commands.size(), 3u);
    // rfind from position 0 tests that the request begins with the prefix: the WAN command, then
    // the wireless command, then /cgi-bin/rebo?.
    EXPECT_EQ(commands[0].rfind("/cgi-bin/prim?", 0), 0u);
    EXPECT_EQ(commands[1].rfind("/cgi-bin/wlap?", 0), 0u);
    EXPECT_EQ(commands[2], "/cgi-bin/rebo?");
    // Each typed text must appear in the router's stored settings exactly as typed, each as a
    // whole line.
    const std::string stored = router->StoredSettings();
    for (const std::string& line : std::vector<std::string>{
             "prim Wt=0200", "prim IU0=user name&=#%+", "prim IW0=p&s=w#r%d+ x",
             "prim IT0=svc &=#%+", "wlap ZN=My &=#%+ net", "wlap ZC=" + channel.toStdString(),
             "wlap CS=1", "wlap ZO0=&=#%+"})
        EXPECT_NE(stored.find(line + "\n"), std::string::npos) << line << "\n" << stored;
}

TEST_F(InternetPage, FailedWanCommandStopsTheSendingAndShows11010) {
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("dynamic"),
                       QStringLiteral("--fault"), QStringLiteral("refuse@prim")}));
    ToWirelessStep();
    // Step 4 to 5; the recorder starts before the Next that sends.
    Next();
    WidthRecorder bar(ui()->InternetSettingPercentSB);
    Next();
    EXPECT_EQ(wizardState().internetStep, 6);
    EXPECT_TRUE(wizardState().internetStepFailed);
    EXPECT_EQ(wizardState().errorCode, kErrRouterNoAnswer);
    // The failure shows the error dialog and keeps the page in front; the network check never
    // runs.
    EXPECT_TRUE(ErrorDialogShown());
    EXPECT_TRUE(Shows(w.err->ui()->MsgIB, kEnglish, "ERRIDLANEN"));
    EXPECT_EQ(w.main->FrontPage(), ui()->InternetSettingPL);
    // The dialog disables the whole window; behind it, only Next is off.
    EXPECT_FALSE(ui()->InternetSettingNextBtnIB->isEnabledTo(w.main.get()));
    EXPECT_TRUE(ui()->InternetSettingBackBtnIB->isEnabledTo(w.main.get()));
    EXPECT_FALSE(bar.widths.empty());
    EXPECT_EQ(bar.widths.back(), 330);                   // the bar still runs to its end
    EXPECT_EQ(router->Requests("/cgi-bin/").size(), 1u); // the WAN command only
    EXPECT_EQ(router->Requests("/cgi-bin/prim?").size(), 1u);
    EXPECT_EQ(statusChecks, 0);

    // Back leads to the confirmation, from which Next sends again.
    w.err->OKBBtnClick();
    Back();
    EXPECT_EQ(wizardState().internetStep, 5);
    Next();
    EXPECT_EQ(router->Requests("/cgi-bin/prim?").size(), 2u);
    EXPECT_TRUE(router->Requests("/cgi-bin/wlap?").empty());
}

TEST_F(InternetPage, RouterThatAnswersNoPingAfterTheRestartGives11010) {
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("dynamic")}));
    ToWirelessStep();
    Next();
    // An echo to 0.0.0.0 goes to this machine and is answered from another address, so on
    // loopback it stands for a router that never answers.
    wizardState().routerAddress = {0, 0, 0, 0};
    Next();
    // All three commands went out, so the failure comes from the missing echo after them.
    EXPECT_EQ(router->Requests("/cgi-bin/").size(), 3u);
    EXPECT_EQ(wizardState().internetStep, 6);
    // The same error as a refused command: the dialog shows and the page stays in front.
    EXPECT_EQ(wizardState().errorCode, kErrRouterNoAnswer);
    EXPECT_TRUE(ErrorDialogShown());
    EXPECT_EQ(w.main->FrontPage(), ui()->InternetSettingPL);
    EXPECT_EQ(statusChecks, 0);
}

TEST_F(InternetPage, ClosingTheWindowWhileSendingSendsNothingMore) {
    ASSERT_TRUE(Start({QStringLiteral("--detect"), QStringLiteral("dynamic")}));
    ToWirelessStep();
    Next();
    // Closed during the pause between the WAN and the wireless command.
    QElapsedTimer timer;
    // 2.8 s after Next falls in the pause after the WAN command; the timer starts at the close.
    QTimer::singleShot(2800, w.main.get(), [this, &timer] {
        timer.start();
        w.main->close();
    });
    Next();
    // Closing the window stops the run, and Next returns soon after instead of waiting out the
    // step.
    EXPECT_TRUE(RunStopped());
    EXPECT_LT(timer.elapsed(), 1500); // not the 10 s that the rest of the step would take
    EXPECT_EQ(router->Requests("/cgi-bin/").size(), 1u);
    EXPECT_FALSE(ErrorDialogShown());
    // Waiting past the rest of the pause shows that no command goes out late.
    QTest::qWait(2500);
    EXPECT_EQ(router->Requests("/cgi-bin/").size(), 1u);
}

} // namespace
} // namespace quvo::test
