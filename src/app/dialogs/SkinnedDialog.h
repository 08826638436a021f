// Base of the wizard's two dialogs: borderless, on top, fixed size, dragged by its title
// picture, centred the first time it is shown and reopened where it was left. While it is
// open the main window is disabled, so the user can act only in the dialog.
#pragma once

#include <QDialog>
#include <memory>

namespace kit {
class DragMover;
class Image;
class Label;
} // namespace kit

namespace quvo {

class TSkinnedDialog : public QDialog {
    Q_OBJECT

public:
    explicit TSkinnedDialog(QWidget* parent);
    ~TSkinnedDialog() override;

    // Shows the dialog for the run's current state: disables the main window, fills the
    // dialog (FormShow) and shows it. Only this fills it: a show by the window system (a
    // restore after minimise) keeps what the user typed. Nothing happens once the run has
    // stopped (the main window closed while a step ran).
    void Open();

    // The close box: enables the main window and closes, nothing else.
    void CaptionXIBClick();

protected:
    // Call after the form is set up: the title picture drags; the close box and the click
    // area over its caption close.
    void InitSkin(kit::Image* caption, kit::Image* closeBox, kit::Label* closeCaption);
    // Fills the dialog each time the program opens it.
    virtual void FormShow() = 0;
    // Enables the main window again, then hides the dialog.
    void CloseAndEnableMain();

    void showEvent(QShowEvent* event) override;
    // Escape and a window-system close act as the close box: the main window must never
    // stay disabled.
    void reject() override;

private:
    std::unique_ptr<kit::DragMover> drag_;
    bool placed_ = false;
};

} // namespace quvo
