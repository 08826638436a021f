// The proxy notice: tells the user that the browser's proxy server cannot be reached and
// shows that server; OK runs the network check again.
#pragma once

#include "app/dialogs/SkinnedDialog.h"

#include <memory>

namespace Ui {
class ProxySettingDlg;
}

namespace quvo {

class TProxySettingDlg : public TSkinnedDialog {
    Q_OBJECT

public:
    explicit TProxySettingDlg(QWidget* parent = nullptr);
    ~TProxySettingDlg() override;

    Ui::ProxySettingDlg* ui() const { return ui_.get(); }

    void OKBBtnClick();

protected:
    void FormShow() override;

private:
    std::unique_ptr<Ui::ProxySettingDlg> ui_;
};

} // namespace quvo
