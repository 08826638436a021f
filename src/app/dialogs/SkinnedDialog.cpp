/*
 * Gives both dialogs their frameless window, their drag and their first-show centring, and ties
 * every way of closing to enabling the main window again.
 */
#include "app/dialogs/SkinnedDialog.h"

#include "app/Forms.h"
#include "app/MainFrm.h"
#include "base/RunStop.h"
#include "ui/Image.h"
#include "ui/Panel.h"
#include "ui/Window.h"

namespace quvo {

TSkinnedDialog::TSkinnedDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setModal(false);
    // Keeps the dialogs out of Qt's rule that ends the application when the last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
}

TSkinnedDialog::~TSkinnedDialog() = default;

void TSkinnedDialog::InitSkin(kit::Image* caption, kit::Image* closeBox, kit::Label* closeCaption) {
    // Frozen at the size the form setup gave.
    setFixedSize(size());
    drag_ = std::make_unique<kit::DragMover>(this, caption);
    connect(closeBox, &kit::Image::clicked, this, &TSkinnedDialog::CaptionXIBClick);
    connect(closeCaption, &kit::Label::clicked, this, &TSkinnedDialog::CaptionXIBClick);
}

void TSkinnedDialog::showEvent(QShowEvent* event) {
    // Centred only once; later shows keep the place the user dragged it to.
    if (!placed_) {
        placed_ = true;
        kit::CenterOnScreen(this);
    }
    QDialog::showEvent(event);
}

void TSkinnedDialog::Open() {
    if (RunStopped())
        return;
    // Open needs InitSkin to have run first, since drag_ is created there.
    drag_->Reset();
    if (TMainForm* main = forms().MainForm)
        main->setEnabled(false);
    FormShow();
    show();
    raise();
    activateWindow();
}

void TSkinnedDialog::CloseAndEnableMain() {
    if (TMainForm* main = forms().MainForm)
        main->setEnabled(true);
    hide();
}

void TSkinnedDialog::CaptionXIBClick() {
    CloseAndEnableMain();
}

void TSkinnedDialog::reject() {
    CaptionXIBClick();
}

} // namespace quvo
