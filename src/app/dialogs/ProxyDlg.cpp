#include "app/dialogs/ProxyDlg.h"

#include "app/Forms.h"
#include "app/MainFrm.h"
#include "app/resources/LocalizedBitmaps.h"
#include "state/WizardState.h"
#include "ui/Window.h"
#include "ui_ProxySettingDlg.h"

namespace quvo {

TProxySettingDlg::TProxySettingDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui_(new Ui::ProxySettingDlg) {
    ui_->setupUi(this);
    setFixedSize(498, 196);
    setModal(false);
    setAttribute(Qt::WA_QuitOnClose, false);
    drag_ = std::make_unique<kit::DragMover>(this, ui_->CaptionIB);
    connect(ui_->OKBBtn, &QPushButton::clicked, this, &TProxySettingDlg::OKBBtnClick);
    connect(ui_->CaptionXIB, &kit::Image::clicked, this, &TProxySettingDlg::CaptionXIBClick);
    forms().ProxySettingDlg = this;
}

TProxySettingDlg::~TProxySettingDlg() {
    if (forms().ProxySettingDlg == this)
        forms().ProxySettingDlg = nullptr;
}

void TProxySettingDlg::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        kit::CenterOnScreen(this);
    }
    QDialog::showEvent(event);
    FormShow();
}

void TProxySettingDlg::FormShow() {
    if (TMainForm* main = forms().MainForm)
        main->setEnabled(false);
    bitmaps::LoadProxyMessage(*this);
    // The server as the browser gives it, without the "http://" put in front of it.
    const std::string_view url = wizardState().proxyUrl.view();
    ui_->InputEB->setText(QString::fromLatin1(url.substr(std::min<std::size_t>(7, url.size()))));
}

void TProxySettingDlg::OKBBtnClick() {
    if (TMainForm* main = forms().MainForm)
        main->setEnabled(true);
    hide();
    if (TMainForm* main = forms().MainForm) {
        wizardState().statusStep = 0;
        main->controller().NetworkStatusNext();
    }
}

void TProxySettingDlg::CaptionXIBClick() {
    if (TMainForm* main = forms().MainForm)
        main->setEnabled(true);
    hide();
}

void TProxySettingDlg::reject() {
    CaptionXIBClick();
}

} // namespace quvo
