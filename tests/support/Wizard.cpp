/*
 * Helpers for window tests: reading pictures and texts from the real language packs, comparing a
 * shown picture with the pack's own, answering modal message boxes, and building the three windows
 * on a freshly reset shared wizard state. Wizard also clears the step routines that reach the
 * network unless the thread runs in a lab network namespace. Its mouse helpers map a control's
 * centre into its window's coordinates and then process events, so the effects have happened
 * before they return.
 */
#include "Wizard.h"

#include "app/resources/LanguagePack.h"
#include "ui/Image.h"
#include "ui/ScreenCursor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>

namespace quvo::test {

QString PackDir() {
    return QStringLiteral(QUVO_TEST_PACK_DIR);
}

namespace {
QString PackFile(int language) {
    return QDir(PackDir()).filePath(LanguagePackFileName(language));
}

// True when the calling thread runs in a network namespace of the lab (/run/netns/quvo-*).
bool InLabNetworkNamespace() {
    struct stat self {};
    if (stat("/proc/thread-self/ns/net", &self) != 0)
        return false;
    const QStringList labs = QDir("/run/netns").entryList({"quvo-*"}, QDir::Files | QDir::System);
    for (const QString& name : labs) {
        struct stat lab {};
        if (stat(QFile::encodeName("/run/netns/" + name).constData(), &lab) == 0 &&
            lab.st_dev == self.st_dev && lab.st_ino == self.st_ino)
            return true;
    }
    return false;
}
} // namespace

QImage PackPicture(int language, const QString& name) {
    auto pack = LanguagePack::Load(PackFile(language));
    return pack ? QImage(pack->picturePath(name)) : QImage();
}

QString PackText(int language, const QString& name) {
    auto pack = LanguagePack::Load(PackFile(language));
    if (!pack)
        return {};
    QFile f(pack->textPath(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).simplified() : QString();
}

// The shown picture is converted to the pack image's format so that the comparison is pixel by
// pixel. A missing pack picture or an empty image gives false.
bool Shows(const kit::Image* image, int language, const QString& name) {
    const QImage want = PackPicture(language, name);
    return !want.isNull() && image->hasPicture() &&
           image->picture().toImage().convertToFormat(want.format()) == want;
}

// Every 5 ms, while an event loop runs, the active modal widget is checked; if it is a message
// box, its title, text and icon are recorded and it is accepted, which closes it.
MessageBoxCatcher::MessageBoxCatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.push_back({box->windowTitle(), box->text(), box->icon()});
            box->accept();
        }
    });
    timer_.start();
}

// The shared state is reset before any window exists, so values from an earlier test cannot reach
// the new windows. The language and the pack folder variable are set before the forms are created.
Wizard::Wizard(int language, const QString& packDir) {
    wizardState() = WizardState{};
    wizardState().language = language;
    qputenv("QUVO_LANG_DIR", packDir.toUtf8());
    main = std::make_unique<TMainForm>();
    // The router detection broadcasts on the PC's adapter, and the network check pings the
    // Internet: outside a lab neither may ever run, so there install step 4 and status step 1
    // have no routine unless a test gives them one.
    if (!InLabNetworkNamespace()) {
        main->controller().steps().install[4] = {};
        main->controller().steps().status[1] = {};
    }
    err = std::make_unique<TErrMsgForm>();
    proxy = std::make_unique<TProxySettingDlg>();
}

// The dialogs are destroyed before the main window, and the global screen cursor is reset
// afterwards.
Wizard::~Wizard() {
    proxy.reset();
    err.reset();
    main.reset();
    kit::SetScreenCursor(kit::CursorShape::Default);
}

void Wizard::Show() {
    main->show();
    (void)QTest::qWaitForWindowExposed(main.get());
}

// Coordinates are taken relative to the main window because the events go to its window handle.
// ClickDialog uses the dialog instead, since a dialog is its own window.
void Wizard::MoveOver(QWidget* control, QPoint offset) {
    const QPoint at = control->mapTo(main.get(), control->rect().center() + offset);
    QTest::mouseMove(main->windowHandle(), at);
    QApplication::processEvents();
}

void Wizard::Click(QWidget* control) {
    const QPoint at = control->mapTo(main.get(), control->rect().center());
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

void Wizard::ClickDialog(QDialog* dialog, QWidget* control) {
    const QPoint at = control->mapTo(dialog, control->rect().center());
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

} // namespace quvo::test
