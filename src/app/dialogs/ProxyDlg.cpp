/*
 * Fills the proxy notice with the browser's proxy server and, on OK, closes it and restarts the
 * network-status page from step 0.
 */
#include "app/dialogs/ProxyDlg.h"

#include "app/Forms.h"
#include "app/MainFrm.h"
#include "app/resources/LocalizedBitmaps.h"
#include "state/WizardState.h"
#include "ui_ProxySettingDlg.h"

namespace quvo {

TProxySettingDlg::TProxySettingDlg(QWidget* parent)
    : TSkinnedDialog(parent), ui_(new Ui::ProxySettingDlg) {
    ui_->setupUi(this);
    InitSkin(ui_->CaptionIB, ui_->CaptionXIB, ui_->CaptionXLbl);
    connect(ui_->OKBBtn, &QPushButton::clicked, this, &TProxySettingDlg::OKBBtnClick);
    forms().ProxySettingDlg = this;
}

TProxySettingDlg::~TProxySettingDlg() {
    if (forms().ProxySettingDlg == this)
        forms().ProxySettingDlg = nullptr;
}

void TProxySettingDlg::FormShow() {
    bitmaps::LoadProxyMessage(*this);
    // The server as the browser gives it, without the "http://" put in front of it.
    const std::string_view url = wizardState().proxyUrl.view();
    ui_->InputEB->setText(QString::fromLatin1(url.substr(std::min<std::size_t>(7, url.size()))));
    bitmaps::LoadProxyCaption(*this);
}

void TProxySettingDlg::OKBBtnClick() {
    CloseAndEnableMain();
    if (TMainForm* main = forms().MainForm) {
        // Runs only while a main window exists; the counter is reset before Next so the check
        // starts over.
        wizardState().statusStep = 0;
        main->controller().NetworkStatusNext();
    }
}

} // namespace quvo
