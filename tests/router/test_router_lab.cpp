// Every router request against the real router simulator in the lab: what arrives on the
// wire, what the router stores, what the wizard reads back, and the fixed waits.
#include "app/MainFrm.h"
#include "base/WaitPumping.h"
#include "lab_fixture.h"
#include "router/RouterCommands.h"
#include "router/RouterRequests.h"
#include "router/SysInfo.h"
#include "state/ErrorCode.h"
#include "state/WizardState.h"
#include "ui/Application.h"
#include "ui_MainForm.h"

#include <QComboBox>
#include <chrono>
#include <gtest/gtest.h>

namespace quvo {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, truncated, for comparison against the fixed waits.
long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Each test builds a fresh lab and, when the lab cannot be built, returns at once without failing.
class RouterLab : public labtest::LabTest {
protected:
    // A lab with a fixed PC address and the simulator started with `simArgs`.
    bool Up(const std::vector<std::string>& simArgs = {}) {
        // The arguments after "--" are passed on to the simulator, after the fixed PC-address
        // option.
        std::vector<std::string> args{"--pc", "fixed", "--"};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        if (!Build(args))
            return false;
        // Resetting the wizard state keeps flags and error codes left by an earlier test from
        // carrying into this one.
        wizardState() = WizardState{};
        wizardState().routerUrl = "http://192.168.0.1";
        return true;
    }
    // The request log also holds records of other kinds. Only the "http" ones are kept, so the
    // last entry is the last HTTP request.
    std::vector<labtest::LogRecord> Log() {
        std::vector<labtest::LogRecord> records;
        labtest::ReadRequestLog(lab().RequestLogPath(), records);
        std::erase_if(records, [](const auto& r) { return r.kind != "http"; });
        return records;
    }
    // The decoded settings the router stored, as its settings page lists them.
    std::string StoredSettings(const std::string& password = "") {
        ReplyBuffer page{};
        EXPECT_TRUE(FetchRouterPage("http://192.168.0.1/settings.htm", password, page));
        return page.data();
    }
};

TEST_F(RouterLab, WanCommandsArriveByteForByteAndAreStoredAsTyped) {
    if (!Up({"--password", "pw"}))
        return;
    wizardState().adminPassword = "pw";
    // Every field starts as "x". Only the PPPoE fields get text that must be encoded: "&", "=",
    // space and "%" in the password, and an empty service name.
    WanFieldTexts f;
    f.fill("x");
    f[static_cast<std::size_t>(WanField::PppoeUser)] = "someone@isp.example";
    f[static_cast<std::size_t>(WanField::PppoePassword)] = "a&b=c d%";
    f[static_cast<std::size_t>(WanField::PppoeService)] = "";
    // What the router must receive for each type, written out as the router expects it.
    const char* const paths[] = {
        nullptr,
        "/cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0100&lf=0037&ai=0&DF01=x",
        "/cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0000&lf=003F&ai=0&WI=x&WN=x&WG=x&ID00=x&ID01=x",
        "/cgi-bin/prim?rc=@&rf=0008&rd=quvo&lf=0037&ai=0&Wt=0200"
        "&IU0=someone@isp.example&IW0=a%26b%3Dc%20d%25&IT0=",
        "/cgi-bin/prim?rc=@&rf=1000&rd=quvo&Wt=0300&lf=0037&ai=0&WI=x&WN=x&WG=x&IU0=x&IW0=x",
        "/cgi-bin/prim?rc=@&rf=4000&rd=quvo&Wt=0700&lf=0037&ai=0&WI=x&WN=x&WG=x&DI0=x&IU0=x"
        "&IW0=x",
        "/cgi-bin/prim?rc=@&rf=2000&rd=quvo&Wt=0101&lf=0037&ai=0&DF01=x&IU0=x&IW0=x&IT0=x",
        "/cgi-bin/prim?rc=@&rf=8000&rd=quvo&Wt=0104&lf=0037&ai=0&DF01=x&IU0=x&IW0=x",
    };
    // Index 0 of the table is never used because types start at 1. For each type, the request must
    // match byte for byte, including parameter order and the password.
    for (int type = 1; type <= 7; ++type) {
        const auto url = BuildWanCommand(type, "http://192.168.0.1", f);
        ASSERT_TRUE(url.has_value());
        ASSERT_TRUE(SendRouterCommand(*url, "pw", 2000)) << type;
        const auto log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().bytes, labtest::WizardRequest(paths[type], "pw")) << type;
        // On the wire, "a&b=c d%" is sent as %26, %3D, %20 and %25. The router must store it
        // decoded, and must store the empty service name as an empty value.
        if (type == kWanPppoe) {
            const std::string stored = StoredSettings("pw");
            EXPECT_NE(stored.find("prim IW0=a&b=c d%<BR>"), std::string::npos) << stored;
            EXPECT_NE(stored.find("prim IU0=someone@isp.example<BR>"), std::string::npos);
            EXPECT_NE(stored.find("prim IT0=<BR>"), std::string::npos);
        }
    }
    // Seven successful sends must leave no step marked as failed.
    EXPECT_FALSE(wizardState().internetStepFailed);
}

TEST_F(RouterLab, LongestFieldsWithQuerySyntaxArriveWhole) {
    if (!Up())
        return;
    // 64-character values full of query syntax: encoded, the URL is far past 255 characters.
    const std::string user = std::string(56, 'u') + "&x=1 #%+";
    const std::string password = std::string(56, 'p') + "=&% #+\"x";
    WanFieldTexts f;
    f[static_cast<std::size_t>(WanField::PppoeUser)] = user;
    f[static_cast<std::size_t>(WanField::PppoePassword)] = password;
    f[static_cast<std::size_t>(WanField::PppoeService)] = std::string(64, 's');
    const auto url = BuildWanCommand(kWanPppoe, "http://192.168.0.1", f);
    ASSERT_GT(url->text().size(), 255u);
    ASSERT_TRUE(SendRouterCommand(*url, "", 2000));
    const std::string stored = StoredSettings();
    // Both values must come back whole and decoded, including the "#" and "+" that a URL would
    // otherwise treat specially.
    EXPECT_NE(stored.find("prim IU0=" + user + "<BR>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("prim IW0=" + password + "<BR>"), std::string::npos) << stored;
}

TEST_F(RouterLab, WirelessCommandWaitsForItsSecurityAndIsStored) {
    if (!Up())
        return;
    // The security levels use keys with "=", "#", "%", "&" and spaces, and the network name
    // contains "&".
    for (const int security : {0, 1, 2}) {
        const WirelessCommand c =
            BuildWirelessCommand("http://192.168.0.1", {"Home & Garden", "6", security,
                                                        security == 1 ? "k=#1%" : "p&ss w=rd"});
        const auto start = Clock::now();
        ASSERT_TRUE(SendRouterCommand(c.url, "", c.waitMs)) << security;
        // SendRouterCommand is given the command's own waitMs, so the elapsed time shows the wait
        // each security level requires.
        EXPECT_GE(MsSince(start), security == 2 ? 25000 : 2000);
        const std::string stored = StoredSettings();
        EXPECT_NE(stored.find("wlap ZN=Home & Garden<BR>"), std::string::npos) << stored;
        if (security == 1) {
            EXPECT_NE(stored.find("wlap ZO0=k=#1%<BR>"), std::string::npos) << stored;
        }
        if (security == 2) {
            EXPECT_NE(stored.find("wlap PK=p&ss w=rd<BR>"), std::string::npos) << stored;
            EXPECT_NE(stored.find("wlap KM#=00FF<BR>"), std::string::npos) << stored;
        }
    }
}

TEST_F(RouterLab, RestartTakesItsWaitsAndTheRouterComesBack) {
    // The simulator here takes 3 seconds to come back after a restart.
    if (!Up({"--restart-seconds", "3"}))
        return;
    auto start = Clock::now();
    EXPECT_TRUE(RestartRouter());
    EXPECT_GE(MsSince(start), 7000);
    // After the full wait, the router must answer again with no further delay.
    EXPECT_TRUE(ProbeRouterHttp("http://192.168.0.1", ""));

    // The simulator is restarted with a fault under which it does not answer. The restart command
    // then fails early and records the router's silence as the error.
    ASSERT_TRUE(lab().StartSim({"--fault", "no-answer"}));
    start = Clock::now();
    EXPECT_FALSE(RestartRouter());
    EXPECT_GE(MsSince(start), 2000);
    EXPECT_LT(MsSince(start), 7000); // no settling wait after a failed command
    EXPECT_TRUE(wizardState().internetStepFailed);
    EXPECT_EQ(wizardState().errorCode, kErrRouterNoAnswer);
}

TEST_F(RouterLab, DetectionReadingsFollowTheRoutersMarkers) {
    if (!Up())
        return;
    // Each detection marker the simulator reports maps to one reading. A router that does not
    // answer reads as NoReading.
    const struct {
        const char* detect;
        DetectedWanType reading;
    } cases[] = {{"undetected", DetectedWanType::NotDetected},
                 {"pppoe", DetectedWanType::Pppoe},
                 {"dynamic", DetectedWanType::Dynamic},
                 {"none", DetectedWanType::NoReading}};
    for (const auto& c : cases) {
        ASSERT_TRUE(lab().StartSim({"--detect", c.detect}));
        EXPECT_EQ(ReadDetectedWanType(), c.reading) << c.detect;
        // Whatever the marker, the login check itself still succeeds.
        EXPECT_TRUE(CheckRouterLogin("http://192.168.0.1", "")) << c.detect;
    }
    ASSERT_TRUE(lab().StartSim({"--fault", "no-answer"}));
    EXPECT_EQ(ReadDetectedWanType(), DetectedWanType::NoReading);
    EXPECT_FALSE(wizardState().installStepFailed); // detection sets nothing
    EXPECT_FALSE(wizardState().internetStepFailed);
}

TEST_F(RouterLab, LoginCheckFailsOnWanDownAndOnItsTimeLimit) {
    // With the WAN down, the login check fails and marks the install step with the WAN error.
    if (!Up({"--wan", "down"}))
        return;
    EXPECT_FALSE(CheckRouterLogin("http://192.168.0.1", ""));
    EXPECT_TRUE(wizardState().installStepFailed);
    EXPECT_EQ(wizardState().errorCode, kErrWanDown);

    // A router that needs 1300 ms fails the login check but passes the WAN detection.
    ASSERT_TRUE(lab().StartSim({"--detect", "pppoe", "--delay", "login=1300"}));
    // The state is reset because the WAN-down failure above left its error code and flag set.
    wizardState() = WizardState{};
    wizardState().routerUrl = "http://192.168.0.1";
    const auto start = Clock::now();
    EXPECT_FALSE(CheckRouterLogin("http://192.168.0.1", ""));
    EXPECT_GE(MsSince(start), 1300);
    EXPECT_EQ(wizardState().errorCode, kErrLoginNoAnswer);
    // Detection still reads PPPoE from the same slow router that failed the login check.
    EXPECT_EQ(ReadDetectedWanType(), DetectedWanType::Pppoe);
}

TEST_F(RouterLab, RefusedPasswordFailsTheProbe) {
    if (!Up({"--password", "secret"}))
        return;
    const auto start = Clock::now();
    // The refusal takes at least a second. It marks the install step and records the
    // wrong-password code.
    EXPECT_FALSE(ProbeRouterHttp("http://192.168.0.1", "wrong"));
    EXPECT_GE(MsSince(start), 1000);
    EXPECT_EQ(wizardState().errorCode, kErrWrongPassword);
    EXPECT_TRUE(wizardState().installStepFailed);
    // The same simulator accepts the right password right afterwards, so a refusal does not block
    // later requests.
    EXPECT_TRUE(ProbeRouterHttp("http://192.168.0.1", "secret"));
}

TEST_F(RouterLab, ChannelListComesFromTheRouterOncePerRun) {
    // Mask 7FF has its eleven low bits set, which gives channels 1 to 11 with channel 6 selected.
    if (!Up({"--channel-mask", "7FF"}))
        return;
    QComboBox list;
    EXPECT_TRUE(FillChannelList(list));
    ASSERT_EQ(list.count(), 11);
    EXPECT_EQ(list.itemText(0), "1");
    EXPECT_EQ(list.itemText(10), "11");
    EXPECT_EQ(list.currentText(), "6");
    // The log size is taken before the second fill so the check can show that the fill sent no new
    // request.
    const auto requests = Log().size();
    EXPECT_TRUE(FillChannelList(list)); // a second entry makes no request
    EXPECT_EQ(Log().size(), requests);

    // Mask 1F gives five channels. Channel 6 is not among them, so nothing is selected.
    ASSERT_TRUE(lab().StartSim({"--channel-mask", "1F"}));
    QComboBox five;
    EXPECT_TRUE(FillChannelList(five));
    EXPECT_EQ(five.count(), 5);
    EXPECT_EQ(five.currentIndex(), -1);

    // An over-long mask is refused. The list then falls back to 13 channels with channel 6
    // selected, and the failure does not mark the internet step.
    ASSERT_TRUE(lab().StartSim({"--channel-mask", "7FFFFFFFFFFFFFFFFFFF"}));
    QComboBox odd;
    EXPECT_FALSE(FillChannelList(odd));
    EXPECT_EQ(odd.count(), 13);
    EXPECT_EQ(odd.currentText(), "6");
    EXPECT_FALSE(wizardState().internetStepFailed);
}

TEST_F(RouterLab, FailedFetchLeavesTheCopyEmptyAndTheListFallsBack) {
    if (!Up({"--fault", "hold@sysinfo"}))
        return;
    // Writing 'x' first makes it visible that a failed fetch clears the copy back to an empty
    // string.
    ReplyBuffer page{};
    page[0] = 'x';
    EXPECT_FALSE(FetchRouterPage("http://192.168.0.1/sysinfo.htm", "", page));
    EXPECT_EQ(page[0], '\0');
    EXPECT_TRUE(wizardState().internetStepFailed);
    EXPECT_EQ(wizardState().errorCode, kErrRouterNoAnswer);

    QComboBox list;
    // The same fault makes the channel list fall back to 13 entries with channel 6 selected.
    EXPECT_FALSE(FillChannelList(list));
    EXPECT_EQ(list.count(), 13);
    EXPECT_EQ(list.currentText(), "6");
}

TEST_F(RouterLab, FormFieldsGoIntoTheCommandAsTyped) {
    if (!Up())
        return;
    // The language directory must be set before the form is built.
    qputenv("QUVO_LANG_DIR", QUVO_TEST_PACK_DIR);
    TMainForm form; // a new window starts a fresh run
    // The URL is set after the form is built, because a new window starts a fresh run.
    wizardState().routerUrl = "http://192.168.0.1";
    auto* ui = form.ui();
    ui->PPPoEUsernameEB->setText("jane.doe@isp.example");
    ui->PPPoEPasswordEB->setText("p=1 & 2#");
    ui->ISWANPPPoEServiceEB->setText("svc");
    wizardState().wanType = kWanPppoe;
    // The request must carry the boxes' text as typed, encoded only on the wire, and no password,
    // since none was set.
    ASSERT_TRUE(SendWanSettings(form));
    EXPECT_EQ(Log().back().bytes,
              labtest::WizardRequest("/cgi-bin/prim?rc=@&rf=0008&rd=quvo&lf=0037&ai=0&Wt=0200"
                                     "&IU0=jane.doe@isp.example&IW0=p%3D1%20%26%202%23&IT0=svc",
                                     ""));
    // A WAN type with no command sends nothing and returns false, without marking the internet
    // step.
    wizardState().wanType = kWanOther;
    const auto before = Log().size();
    EXPECT_FALSE(SendWanSettings(form));
    EXPECT_EQ(Log().size(), before);
    EXPECT_FALSE(wizardState().internetStepFailed);
}

// Every edit box filled to its limit with text full of query syntax: each type's command
// fits, arrives whole, and the router stores every field as typed.
TEST_F(RouterLab, EveryBoxAtItsLimitFitsTheCommandAndArrivesWhole) {
    if (!Up())
        return;
    qputenv("QUVO_LANG_DIR", QUVO_TEST_PACK_DIR);
    TMainForm form;
    wizardState().routerUrl = "http://192.168.0.1";
    auto* ui = form.ui();
    const struct {
        int type;
        std::vector<std::pair<const char*, QLineEdit*>> fields; // the router's key, the box
    } cases[] = {
        {kWanStatic,
         {{"WI", ui->StaticIPEB},
          {"WN", ui->StaticMaskEB},
          {"WG", ui->StaticGatewayEB},
          {"ID00", ui->StaticDNS1EB},
          {"ID01", ui->StaticDNS2EB}}},
        {kWanPppoe,
         {{"IU0", ui->PPPoEUsernameEB},
          {"IW0", ui->PPPoEPasswordEB},
          {"IT0", ui->ISWANPPPoEServiceEB}}},
        {kWanPptp,
         {{"WI", ui->ISWANPPTPIPEB},
          {"WN", ui->ISWANPPTPMaskEB},
          {"WG", ui->ISWANPPTPServerIPEB},
          {"IU0", ui->ISWANPPTPAccountEB},
          {"IW0", ui->ISWANPPTPPasswordEB}}},
        {kWanL2tp,
         {{"WI", ui->ISWANL2TPIPEB},
          {"WN", ui->ISWANL2TPMaskEB},
          {"WG", ui->ISWANL2TPGatewayEB},
          {"DI0", ui->ISWANL2TPServerIPEB},
          {"IU0", ui->ISWANL2TPAccountEB},
          {"IW0", ui->ISWANL2TPPasswordEB}}},
        {kWanBigPond,
         {{"IU0", ui->ISWANBigPondAccountEB},
          {"IW0", ui->ISWANBigPondPasswordEB},
          {"IT0", ui->ISWANBigPondServerEB}}},
        {kWanTelia, {{"IU0", ui->ISWANTeliaUsernameEB}, {"IW0", ui->ISWANTeliaPasswordEB}}},
    };
    // Longer than any box takes; each box keeps what fits, as when the user types it.
    const std::string syntax = "&=% #+?/\"";
    // Each box's text starts with its own letter, so a value sent under the wrong key is caught.
    // The text is grown past 200 characters, and setText then cuts it to maxLength. The check that
    // the length equals maxLength thus confirms the box has a limit below that.
    auto fill = [&](QLineEdit* box, char first) {
        box->setEnabled(true);
        std::string text(1, first);
        while (text.size() < 200)
            text += syntax;
        box->setText(QString::fromStdString(text));
        EXPECT_GT(box->maxLength(), 0);
        EXPECT_EQ(box->text().size(), box->maxLength()) << box->objectName().toStdString();
    };
    // Each type fills only its own boxes. The router's settings page must then list every key with
    // exactly the text the box kept.
    for (const auto& c : cases) {
        char first = 'a';
        for (const auto& [key, box] : c.fields)
            fill(box, first++);
        wizardState().wanType = c.type;
        ASSERT_TRUE(SendWanSettings(form)) << c.type;
        EXPECT_FALSE(wizardState().internetStepFailed) << c.type;
        const std::string stored = StoredSettings();
        for (const auto& [key, box] : c.fields) {
            const std::string want =
                "prim " + std::string(key) + "=" + box->text().toStdString() + "<BR>";
            EXPECT_NE(stored.find(want), std::string::npos)
                << c.type << " " << box->objectName().toStdString() << "\n"
                << stored;
        }
    }

    // The wireless name and key at their limits.
    fill(ui->WLANSSIDEB, 'n');
    // The key goes with security level 1, which the router stores under ZO0.
    fill(ui->WLANKeyEB, 'k');
    const WirelessCommand w =
        BuildWirelessCommand("http://192.168.0.1", {ui->WLANSSIDEB->text().toStdString(), "6", 1,
                                                    ui->WLANKeyEB->text().toStdString()});
    // The command's own waitMs is used, as in the wireless test above.
    ASSERT_TRUE(SendRouterCommand(w.url, "", w.waitMs));
    const std::string stored = StoredSettings();
    EXPECT_NE(stored.find("wlap ZN=" + ui->WLANSSIDEB->text().toStdString() + "<BR>"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("wlap ZO0=" + ui->WLANKeyEB->text().toStdString() + "<BR>"),
              std::string::npos)
        << stored;
}

} // namespace
} // namespace quvo

int main(int argc, char** argv) {
    // The offscreen platform lets the forms and combo boxes run without a display, unless the
    // environment already names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The widgets require the application object to exist before any test creates one.
    kit::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
