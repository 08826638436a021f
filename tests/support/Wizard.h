// Test harness: the three real windows with a real language pack, built the way start-up
// builds them, plus helpers that drive them through the window system like a user.
#pragma once

#include "app/Forms.h"
#include "app/MainFrm.h"
#include "app/dialogs/ErrFrm.h"
#include "app/dialogs/ProxyDlg.h"
#include "state/WizardState.h"
#include "ui_ErrMsgForm.h"
#include "ui_MainForm.h"
#include "ui_ProxySettingDlg.h"

#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

namespace quvo::test {

// Folder of the real language packs of this build.
QString PackDir();

// The picture and text of a full resource name (e.g. BTNNEXTEN) as the real pack holds them.
QImage PackPicture(int language, const QString& name);
QString PackText(int language, const QString& name);

// Answers every message box that opens while it lives, and remembers what each showed.
class MessageBoxCatcher {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    MessageBoxCatcher();
    std::vector<Seen> seen;

private:
    QTimer timer_;
};

class Wizard {
public:
    // Creates the windows with `language` and packs from `packDir`; does not show them.
    explicit Wizard(int language = kEnglish, const QString& packDir = PackDir());
    ~Wizard();

    // Shows the main window (start-up runs) and waits until it is on screen.
    void Show();

    Ui::MainForm* ui() const { return main->ui(); }
    PageController& controller() const { return main->controller(); }

    // Mouse movement and clicks through the window system, at a control's centre.
    void MoveOver(QWidget* control, QPoint offset = {});
    void Click(QWidget* control);
    void ClickDialog(QDialog* dialog, QWidget* control);

    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TErrMsgForm> err;
    std::unique_ptr<TProxySettingDlg> proxy;
};

// True when the image shows exactly the pack's picture of that name.
bool Shows(const kit::Image* image, int language, const QString& name);

} // namespace quvo::test
