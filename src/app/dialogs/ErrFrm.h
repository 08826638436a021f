// The error dialog: shows the message picture of the current error code and, on OK, runs
// the recovery that belongs to the code. Shown modelessly; the main window is disabled
// while it is open.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class ErrMsgForm;
}
namespace kit {
class DragMover;
}

namespace quvo {

class TErrMsgForm : public QDialog {
    Q_OBJECT

public:
    explicit TErrMsgForm(QWidget* parent = nullptr);
    ~TErrMsgForm() override;

    Ui::ErrMsgForm* ui() const { return ui_.get(); }

    // Repairs the PC's TCP/IP settings for the OK action of the "fixed address" error;
    // supplied by the host-repair code. Without it OK goes straight to the retry.
    std::function<void()> repairTcpIp;

    void OKBBtnClick();
    void RBMsgLblClick();
    void CaptionXIBClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormShow();

    std::unique_ptr<Ui::ErrMsgForm> ui_;
    std::unique_ptr<kit::DragMover> drag_;
    bool placed_ = false;
};

// Removes leading and trailing blanks and control characters.
QString TrimBlanksAndControls(const QString& text);

} // namespace quvo
