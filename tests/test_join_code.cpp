// The closing view's join code as the user meets it: drawn in the free side column (clear
// of the closing view's pictures and buttons), read back from a grab of the window by an
// independent decoder (zbarimg) to exactly the accepted network, named for screen readers
// in each language, and gone when there is nothing accepted or the page starts over.
#include "app/resources/LanguagePack.h"
#include "app/resources/LocalizedBitmaps.h"
#include "steps/JoinCode.h"
#include "support/Wizard.h"
#include "ui/Image.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quvo::test {
namespace {

// Runs the page's step 2, the closing view, as the controller does after the checks.
void ToClosingView(Wizard& w) {
    w.main->BringToFront(w.ui()->NetworkStatusPL);
    wizardState().statusStep = 1;
    w.controller().NetworkStatusNext();
}

// What zbarimg reads from a grab of the whole window: each symbol's text, one a line.
QString DecodeWindow(Wizard& w) {
    QTemporaryDir dir;
    const QString shot = dir.filePath("window.png");
    if (!w.main->grab().save(shot))
        return "(the window could not be saved)";
    QProcess zbar;
    zbar.start("zbarimg", {"--quiet", "--raw", shot});
    zbar.waitForFinished(20000);
    QString out = QString::fromUtf8(zbar.readAllStandardOutput());
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}

class JoinCode : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("zbarimg").isEmpty())
            GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    }
    void TearDown() override { RecordAcceptedWireless({}, false); }
};

TEST_F(JoinCode, WindowGrabDecodesToTheAcceptedNetworkClearOfTheClosingView) {
    struct Case {
        const char* what;
        int language;
        WirelessSettings network;
    };
    const Case cases[] = {
        {"WPA-PSK with every escaped character",
         kEnglish,
         {R"(Quvo;Home,"A":B\C)", "6", 2, R"(pass;word,"x":y\z)"}},
        {"64-bit WEP", kEnglish, {"Cafe", "1", 1, "ab:c;"}},
        {"no security", kEnglish, {"Open Net", "11", 0, ""}},
        {"the longest name and key, all escaped",
         kEnglish,
         {std::string(32, ';'), "6", 2, std::string(63, '"')}},
        {"a long name without spaces",
         kEnglish,
         {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "6", 2, "12345678"}},
        {"French", kFrench, {"Maison:5G", "6", 2, "mot;de,passe"}},
        {"German", kGerman, {"Zuhause", "6", 2, "Schl\\ssel1"}},
        {"Italian", kItalian, {"Casa \"Rossi\"", "6", 1, "a,b;c"}},
        {"Spanish", kSpanish, {"Mi red", "6", 0, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wizard w(c.language);
        w.Show();
        RecordAcceptedWireless(c.network, true);
        ToClosingView(w);
        auto* ui = w.ui();
        kit::Image* code = ui->NetworkStatusJoinCodeIB;
        ASSERT_TRUE(code->isVisible());
        ASSERT_TRUE(ui->NetworkStatusStep2ImgIB->isVisible());

        const QString text = QString::fromStdString(
            WifiJoinText({c.network.ssid, c.network.securityIndex, c.network.key}));
        EXPECT_EQ(DecodeWindow(w), text);

        // Clear of every picture and button the closing view shows, inside the window, and
        // the whole picture within its control.
        const QRect area = code->geometry();
        EXPECT_TRUE(QRect(0, 0, 720, 480).contains(area));
        EXPECT_LE(code->picture().height(), area.height());
        for (QWidget* other : ui->NetworkStatusPL->findChildren<QWidget*>()) {
            if (other == code || other == ui->NetworkStatusBG0IB || !other->isVisible())
                continue;
            EXPECT_FALSE(area.intersects(other->geometry())) << other->objectName().toStdString();
        }

        // Screen readers hear the caption the picture draws, with the network's name.
        const QString caption =
            PackText(c.language, QStringLiteral("NSJOINCODE") + LanguageSuffix(c.language))
                .simplified();
        EXPECT_EQ(code->accessibleName(), caption + ' ' + QString::fromStdString(c.network.ssid));
    }
}

TEST_F(JoinCode, NoCodeWithoutAnAcceptedNetworkNorOnceThePageStartsOver) {
    Wizard w;
    w.Show();
    auto* ui = w.ui();
    // The router refused the wireless command (the closing view is reached here directly).
    RecordAcceptedWireless({"Refused", "6", 2, "refused key"}, false);
    ToClosingView(w);
    EXPECT_TRUE(ui->NetworkStatusStep2ImgIB->isVisible());
    EXPECT_FALSE(ui->NetworkStatusJoinCodeIB->isVisible());
    EXPECT_EQ(DecodeWindow(w), "");

    RecordAcceptedWireless({"Taken", "6", 2, "taken key"}, true);
    ToClosingView(w);
    EXPECT_TRUE(ui->NetworkStatusJoinCodeIB->isVisible());
    // Another page in front and back again: the closing view keeps its code.
    w.main->BringToFront(ui->InternetSettingPL);
    w.main->BringToFront(ui->NetworkStatusPL);
    EXPECT_TRUE(ui->NetworkStatusJoinCodeIB->isVisible());
    EXPECT_EQ(DecodeWindow(w), "WIFI:T:WPA;S:Taken;P:taken key;;");
    // A new round of checks shows step 1: the code goes with the Finish button.
    bitmaps::ShowStatusStep1(*w.main);
    EXPECT_FALSE(ui->NetworkStatusJoinCodeIB->isVisible());
    EXPECT_EQ(DecodeWindow(w), "");
}

} // namespace
} // namespace quvo::test
