// The proxy notice: tells the user that the browser's proxy server cannot be reached and
// shows that server; OK runs the network check again.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class ProxySettingDlg;
}
namespace kit {
class DragMover;
}

namespace quvo {

class TProxySettingDlg : public QDialog {
    Q_OBJECT

public:
    explicit TProxySettingDlg(QWidget* parent = nullptr);
    ~TProxySettingDlg() override;

    Ui::ProxySettingDlg* ui() const { return ui_.get(); }

    void OKBBtnClick();
    void CaptionXIBClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormShow();

    std::unique_ptr<Ui::ProxySettingDlg> ui_;
    std::unique_ptr<kit::DragMover> drag_;
    bool placed_ = false;
};

} // namespace quvo
