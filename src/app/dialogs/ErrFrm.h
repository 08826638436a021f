// The error dialog: shows the message picture of the current error code and, on OK, runs
// the recovery that belongs to the code. Shown modelessly; the main window is disabled
// while it is open.
#pragma once

#include "app/dialogs/SkinnedDialog.h"

#include <functional>
#include <memory>

namespace Ui {
class ErrMsgForm;
}

namespace quvo {

class TErrMsgForm : public TSkinnedDialog {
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

protected:
    void FormShow() override;

private:
    std::unique_ptr<Ui::ErrMsgForm> ui_;
};

// Removes leading and trailing blanks and control characters.
QString TrimBlanksAndControls(const QString& text);

} // namespace quvo
