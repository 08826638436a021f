// Start-up: the main window and its first step, languages, missing and broken packs, the
// resource error of a missing picture, and the single-instance rule.
#include "app/SingleInstance.h"
#include "app/resources/BitmapNames.h"
#include "app/resources/LanguagePack.h"
#include "support/Wizard.h"
#include "ui/ScreenCursor.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace quvo::test {
namespace {

TEST(Startup, ShowsInstallStepOneWithBackDisabled) {
    Wizard w;
    w.Show();
    const WizardState& s = wizardState();
    auto* ui = w.ui();
    EXPECT_EQ(s.installStep, 1);
    EXPECT_EQ(w.main->FrontPage(), ui->InstallDevicePL);
    EXPECT_TRUE(ui->InstallDevicePL->isVisible());
    EXPECT_FALSE(ui->InternetSettingPL->isVisible());
    EXPECT_FALSE(ui->NetworkStatusPL->isVisible());
    EXPECT_FALSE(ui->InstallDeviceBackBtnIB->isEnabled());
    EXPECT_TRUE(ui->InstallDeviceNextBtnIB->isEnabled());
    EXPECT_TRUE(ui->InstallDeviceExitBtnIB->isEnabled());
    EXPECT_TRUE(ui->InstallDeviceStep1IB->isVisible());
    EXPECT_TRUE(ui->InstallDeviceP1DescIB->isVisible());
    EXPECT_TRUE(Shows(ui->InstallDeviceP1DescIB, kEnglish, "IDP1MSGEN"));
    EXPECT_TRUE(Shows(ui->InstallDeviceStepMsgIB, kEnglish, "IDSTEP1MSGEN"));
    EXPECT_TRUE(Shows(ui->NetworkStatusStep2ImgIB, kEnglish, "BTNLASTEXITEN"));
    EXPECT_EQ(kit::ScreenCursorShape(), kit::CursorShape::Default);

    EXPECT_EQ(w.main->windowTitle(), "Parvex Installation CD");
    EXPECT_TRUE(w.main->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.main->size(), QSize(720, 480));
    EXPECT_EQ(w.main->palette().color(QPalette::WindowText), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(ui->ISWLANPL->color(), QColor(0xCC, 0xDF, 0xE9));

    // A screen reader hears what the pictures say, and knows the image buttons as buttons.
    EXPECT_EQ(ui->InstallDeviceNextBtnIB->accessibleName(), PackText(kEnglish, "BTNNEXTEN"));
    EXPECT_FALSE(ui->InstallDeviceP1DescIB->accessibleName().isEmpty());
    QAccessibleInterface* next = QAccessible::queryAccessibleInterface(ui->InstallDeviceNextBtnIB);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->role(), QAccessible::Button);
    EXPECT_EQ(next->text(QAccessible::Name), PackText(kEnglish, "BTNNEXTEN"));
    next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(s.installStep, 2);
}

TEST(Startup, ControlsHaveTheirNamesPlacesAndStartStates) {
    Wizard w;
    auto* ui = w.ui();
    const struct {
        QWidget* control;
        const char* name;
        QRect geometry;
        bool hidden;
    } cases[] = {
        {ui->InstallDeviceNextBtnIB, "InstallDeviceNextBtnIB", {640, 424, 70, 26}, false},
        {ui->InternetSettingBackBtnIB, "InternetSettingBackBtnIB", {565, 424, 70, 26}, false},
        {ui->NetworkStatusExitBtnIB, "NetworkStatusExitBtnIB", {494, 424, 67, 26}, false},
        {ui->InstallDeviceP4MsgIB, "InstallDeviceP4MsgIB", {1, 140, 520, 70}, true},
        {ui->NetworkStatusWANErrIB, "NetworkStatusWANErrIB", {169, 290, 24, 24}, true},
        {ui->NetworkStatusStep2ImgIB, "NetworkStatusStep2ImgIB", {170, 333, 131, 50}, true},
        {ui->InternetSetting100SB, "InternetSetting100SB", {96, 278, 330, 18}, false},
        {ui->ISWLANPL, "ISWLANPL", {20, 135, 460, 270}, true},
        {ui->ISWANL2TPGatewayEB, "ISWANL2TPGatewayEB", {180, 136, 153, 27}, false},
        {ui->WLANKeyEB, "WLANKeyEB", {166, 208, 153, 27}, true},
        {ui->KEYDescIB, "KEYDescIB", {322, 215, 135, 25}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.control->geometry(), c.geometry) << c.name;
        EXPECT_EQ(c.control->isHidden(), c.hidden) << c.name;
    }
    EXPECT_EQ(ui->StaticIPEB->text(), "0.0.0.0");
    EXPECT_EQ(ui->WLANSSIDEB->text(), "Default");
    EXPECT_EQ(ui->WLANSSIDEB->maxLength(), 32);
    // A password box shows a "*" for each character typed.
    QTest::keyClicks(ui->PPPoEPasswordEB, "pw!");
    EXPECT_EQ(ui->PPPoEPasswordEB->displayText(), "***");
    EXPECT_FALSE(ui->ISWANL2TPIPEB->isEnabled());
    EXPECT_TRUE(ui->ISWANAllPLDynamicRB->isChecked());
    EXPECT_EQ(ui->WLANEncryptionCB->count(), 2);
    EXPECT_EQ(ui->WLANEncryptionCB->currentText(), "TKIP");
    EXPECT_EQ(ui->SSIDErrLbl->text(), "SSID should not be left blank.");
    ui->StaticIPEB->ensurePolished();
    EXPECT_EQ(ui->StaticIPEB->font().pixelSize(), 16);
    EXPECT_TRUE(ui->StaticIPEB->font().bold());
}

class StartupLanguage : public ::testing::TestWithParam<int> {};

TEST_P(StartupLanguage, LoadsEveryPictureInItsLanguage) {
    const int language = GetParam();
    Wizard w(language);
    w.Show();
    const QString s = QString::fromLatin1(LanguageSuffix(language));
    EXPECT_TRUE(Shows(w.ui()->InstallDeviceNextBtnIB, language, "BTNNEXT" + s));
    EXPECT_TRUE(Shows(w.ui()->InternetSettingStepListIB, language, "ISSTEPLIST" + s));
    EXPECT_EQ(w.ui()->InstallDeviceP1DescIB->accessibleName(), PackText(language, "IDP1MSG" + s));
    w.MoveOver(w.ui()->InstallDeviceBG0IB, {-100, 200});
    w.MoveOver(w.ui()->InstallDeviceNextBtnIB);
    EXPECT_TRUE(Shows(w.ui()->InstallDeviceNextBtnIB, language, "BTNNEXTOVER" + s));
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, StartupLanguage,
                         ::testing::Values(kEnglish, kFrench, kGerman, kItalian, kSpanish),
                         [](const auto& info) { return std::string(LanguageSuffix(info.param)); });

// A pack that cannot be used: the error box once, then the window closes itself.
void ExpectPackErrorAndClose(int language, const QString& dir) {
    MessageBoxCatcher boxes;
    Wizard w(language, dir);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Error");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[0].text, "Resource file not found to run this application!\n\n"
                                  "Please run from your installation CD.");
    w.main->show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.main->isVisible(), 2000);
    EXPECT_EQ(wizardState().installStep, 0);
    EXPECT_EQ(boxes.seen.size(), 1u);
}

TEST(Startup, MissingPackShowsErrorAndDoesNotFallBackToEnglish) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QDir(PackDir()).filePath("ResEN.rcc"), dir.filePath("ResEN.rcc")));
    ExpectPackErrorAndClose(kSpanish, dir.path());
}

TEST(Startup, TruncatedPackCountsAsMissing) {
    QFile real(QDir(PackDir()).filePath("ResEN.rcc"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray bytes = real.readAll();
    QTemporaryDir dir;
    QFile cut(dir.filePath("ResEN.rcc"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    ExpectPackErrorAndClose(kEnglish, dir.path());
}

TEST(LanguagePackFile, RefusesEveryTruncationAndSurvivesCorruption) {
    QFile real(QDir(PackDir()).filePath("ResGE.rcc"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray bytes = real.readAll();
    ASSERT_TRUE(LanguagePack::IsWellFormed(bytes));

    // Any cut that loses part of an entry is refused. Near the end every length is tried.
    for (qsizetype n = 0; n < bytes.size(); n += (bytes.size() - n > 4096 ? 97 : 1))
        EXPECT_FALSE(LanguagePack::IsWellFormed(QByteArray::fromRawData(bytes.constData(), n)))
            << "length " << n;

    // Every picture as the intact pack holds it, and where its bytes lie in the file.
    struct Picture {
        QString name;
        QByteArray png;
        QImage image;
        qsizetype at = -1;
    };
    std::vector<Picture> pictures;
    {
        auto pack = LanguagePack::FromData(bytes);
        ASSERT_NE(pack, nullptr);
        for (std::string_view base : kLocalizedBaseNames) {
            Picture p;
            p.name = QString::fromLatin1(base.data(), base.size()) + "GE";
            QFile f(pack->picturePath(p.name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.name.toStdString();
            p.png = f.readAll();
            p.image = QImage::fromData(p.png);
            p.at = bytes.indexOf(p.png);
            ASSERT_FALSE(p.image.isNull());
            pictures.push_back(p);
        }
    }
    // A flipped byte either makes the pack refused (the program then shows its Error box),
    // or every picture reads back exactly as it was or not at all (a picture that cannot be
    // read is reported by name): a damaged pack never shows a wrong picture. The sanitizer
    // build also checks that every read stays in bounds. Densely in the header and in the
    // index at the end of the file, sparsely in the pictures.
    int refused = 0;
    for (qsizetype at = 0; at < bytes.size();
         at += (at < 64 || bytes.size() - at <= 4096) ? 5 : 1009) {
        QByteArray bad = bytes;
        bad[at] = static_cast<char>(bad[at] ^ 0x5A);
        auto pack = LanguagePack::FromData(bad); // refused by our check or by Qt's
        if (!pack) {
            ++refused;
            continue;
        }
        // A byte inside a picture can only change that picture; elsewhere any look-up can.
        const auto hit = std::find_if(pictures.begin(), pictures.end(), [at](const Picture& p) {
            return at >= p.at && at < p.at + p.png.size();
        });
        for (const Picture& p : pictures) {
            if (hit != pictures.end() && &p != &*hit)
                continue;
            QFile f(pack->picturePath(p.name));
            if (!f.open(QIODevice::ReadOnly))
                continue; // not found: reported as a missing picture
            const QByteArray read = f.readAll();
            if (read == p.png)
                continue;
            const QImage image = QImage::fromData(read);
            EXPECT_TRUE(image.isNull() || image == p.image)
                << "byte " << at << " changed the picture " << p.name.toStdString();
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(Startup, MissingPictureIsReportedByNameAndStopsTheHandler) {
    MessageBoxCatcher boxes;
    Wizard w(kItalian, QStringLiteral(QUVO_TEST_BROKEN_PACK_DIR));
    w.Show();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), size_t{1}, 2000);
    EXPECT_TRUE(boxes.seen[0].text.contains("BTNLASTEXITIT")) << boxes.seen[0].text.toStdString();
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    // Everything before the missing picture was done, nothing after it.
    EXPECT_TRUE(Shows(w.ui()->NetworkStatusNextBtnIB, kItalian, "BTNNEXTIT"));
    EXPECT_FALSE(w.ui()->NetworkStatusStep2ImgIB->hasPicture());
    EXPECT_EQ(wizardState().installStep, 0);
    EXPECT_TRUE(w.main->isVisible()); // the program goes on
}

// Copies of the program in a network namespace of their own. The single-instance lock is an
// abstract socket name, and those names are per network namespace: the copies of one test
// meet each other, never those of another test that runs at the same time. Needs root.
class SingleInstance : public ::testing::Test {
protected:
    static std::string NamespaceOf(const std::string& link) {
        char target[64] = {};
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
    }
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root for a private network namespace";
        holder_.start("unshare", {"--net", "sleep", "300"});
        ASSERT_TRUE(holder_.waitForStarted());
        const std::string ours = NamespaceOf("/proc/self/ns/net");
        netns_ = QString("/proc/%1/ns/net").arg(holder_.processId());
        // unshare runs before it becomes sleep: wait until the namespace is a new one (by the
        // namespace's own name, "net:[inode]"; a copy started before that would land in ours).
        QDeadlineTimer deadline(5000);
        while (NamespaceOf(netns_.toStdString()) == ours && !deadline.hasExpired())
            QTest::qWait(10);
        const std::string theirs = NamespaceOf(netns_.toStdString());
        ASSERT_FALSE(theirs.empty());
        ASSERT_NE(theirs, ours) << "no private network namespace";
    }
    void TearDown() override {
        for (auto& p : started_) {
            p->kill();
            p->waitForFinished();
        }
        holder_.kill();
        holder_.waitForFinished();
    }
    // Starts a program inside the namespace; `user` runs it as another user (setpriv).
    QProcess* Start(const QStringList& command, const QString& user = {}) {
        QStringList args{"--net=" + netns_, "--"};
        if (!user.isEmpty())
            args << "setpriv"
                 << "--reuid=" + user << "--regid=" + user << "--clear-groups";
        args << command;
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUVO_LANG_DIR", PackDir());
        env.remove("XDG_RUNTIME_DIR");
        p->setProcessEnvironment(env);
        p->start("nsenter", args);
        EXPECT_TRUE(p->waitForStarted());
        started_.push_back(std::move(p));
        return started_.back().get();
    }
    QProcess* StartWizard(const QStringList& args = {}) {
        return Start(QStringList{QStringLiteral(QUVO_SETUP_PATH)} + args);
    }
    // Another user (nobody) binds the lock names of root's copies and listens on them.
    QProcess* Squat(int names) {
        QStringList command{"/usr/bin/python3", "-c",
                            "import socket, sys, time\n"
                            "held = []\n"
                            "for n in sys.argv[1:]:\n"
                            "    s = socket.socket(socket.AF_UNIX)\n"
                            "    s.bind('\\0' + n)\n"
                            "    s.listen()\n"
                            "    held.append(s)\n"
                            "print('ready', flush=True)\n"
                            "time.sleep(300)\n"};
        const auto all = SingleInstanceLock::NamesFor(kSingleInstanceName, geteuid());
        for (int i = 0; i < names; ++i)
            command << QString::fromStdString(all[static_cast<std::size_t>(i)]);
        QProcess* squatter = Start(command, "65534");
        EXPECT_TRUE(squatter->waitForReadyRead(10000));
        EXPECT_EQ(squatter->readAllStandardOutput().trimmed(), "ready");
        return squatter;
    }
    static void ExpectEndsAtOnce(QProcess* copy) {
        ASSERT_TRUE(copy->waitForFinished(10000))
            << "a second copy must end at once: " << copy->readAllStandardError().toStdString();
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->exitCode(), 0);
    }
    static void ExpectKeepsRunning(QProcess* copy) {
        EXPECT_FALSE(copy->waitForFinished(1500))
            << "the copy must keep running: " << copy->readAllStandardError().toStdString();
    }
    // Waits until the copy holds a lock name: one of its sockets is bound to an abstract
    // name of the lock. A loaded machine can take seconds to start a copy, and a second copy
    // started before the first holds the lock would rightly run.
    static void ExpectHoldsTheLock(QProcess* copy) {
        const auto holds = [copy] {
            const QString proc = QString("/proc/%1/").arg(copy->processId());
            QStringList inodes;
            for (const QFileInfo& fd : QDir(proc + "fd").entryInfoList(QDir::System)) {
                const QString target = fd.symLinkTarget().section('/', -1);
                if (target.startsWith("socket:["))
                    inodes << target.mid(8).chopped(1);
            }
            QFile table(proc + "net/unix");
            if (!table.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray& line : table.readAll().split('\n')) {
                const QList<QByteArray> f = line.simplified().split(' ');
                if (f.size() >= 8 && inodes.contains(QString::fromLatin1(f[6])) &&
                    line.contains("@Parvex Quvo Configuration App"))
                    return true;
            }
            return false;
        };
        QDeadlineTimer deadline(15000);
        while (!holds() && !deadline.hasExpired())
            QTest::qWait(50);
        EXPECT_TRUE(holds()) << "the copy never took the lock";
    }

private:
    QProcess holder_;
    QString netns_;
    std::vector<std::unique_ptr<QProcess>> started_;
};

TEST_F(SingleInstance, SecondCopyEndsAtOnceWithExitCodeZero) {
    QProcess* first = StartWizard();
    ExpectHoldsTheLock(first);
    ExpectKeepsRunning(first);
    ExpectEndsAtOnce(StartWizard({"-FR"}));
    EXPECT_EQ(first->state(), QProcess::Running);

    // Once the first copy has gone, however it ended, the next one runs.
    first->kill();
    first->waitForFinished();
    ExpectKeepsRunning(StartWizard());
}

TEST_F(SingleInstance, AnotherUserCannotKeepTheWizardFromStarting) {
    // The user's own lock name is taken by someone else first: the wizard still runs, and
    // the rule still holds between its own copies.
    Squat(1);
    QProcess* first = StartWizard();
    ExpectHoldsTheLock(first);
    ExpectKeepsRunning(first);
    ExpectEndsAtOnce(StartWizard());
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(SingleInstance, EveryNameTakenByOthersRunsAndSaysSo) {
    Squat(static_cast<int>(SingleInstanceLock::NamesFor(kSingleInstanceName, 0).size()));
    QProcess* copy = StartWizard();
    QByteArray said;
    QDeadlineTimer deadline(15000);
    while (!said.contains("cannot take the single-instance lock") && !deadline.hasExpired()) {
        copy->waitForReadyRead(100);
        said += copy->readAllStandardError();
    }
    EXPECT_TRUE(said.contains("cannot take the single-instance lock")) << said.toStdString();
    ExpectKeepsRunning(copy);
}

} // namespace
} // namespace quvo::test
